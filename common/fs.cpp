#include "common/fs.h"

#include "common/unicode.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace common::fs {

bool is_valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    // Source text is nearly all ASCII: pass over it 32 bytes at a time,
    // then eight.
    uint64_t w[4];
    if (i + 32 <= s.size() &&
        (std::memcpy(w, s.data() + i, 32), ((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080u) == 0)) {
      i += 32;
      continue;
    }
    if (i + 8 <= s.size() && (std::memcpy(w, s.data() + i, 8), (w[0] & 0x8080808080808080u) == 0)) {
      i += 8;
      continue;
    }
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t c;
    size_t n = unicode::decode_utf8(s, i, c);
    // The decoder marks a malformed byte as U+FFFD of length 1.
    if (n == 1 && c == 0xFFFD) return false;
    i += n;
  }
  return true;
}

Result<std::string, IoError> read_text_file(const std::string& path) {
  int fd;
  // Without O_NONBLOCK, opening a FIFO would wait for a writer.
  do { fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); } while (fd < 0 && errno == EINTR);
  if (fd < 0) return err(IoError::from_errno(errno));
  std::string out;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    return err(IoError::from_errno(e));
  }
  // A device or pipe could block or never end; a directory keeps its own
  // error (EISDIR) from the read below.
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    ::close(fd);
    return err(IoError::not_regular());
  }
  // Read straight into the string; a file that grows meanwhile grows it as
  // it goes.
  size_t size = 0;
  if (st.st_size > 0) out.resize(static_cast<size_t>(st.st_size) + 1);
  for (;;) {
    if (out.size() == size) out.resize(size < 32768 ? 65536 : 2 * size);
    ssize_t got = ::read(fd, out.data() + size, out.size() - size);
    if (got < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return err(IoError::from_errno(e));
    }
    if (got == 0) break;
    size += static_cast<size_t>(got);
  }
  out.resize(size);
  ::close(fd);
  if (!is_valid_utf8(out)) return err(IoError::invalid_utf8());
  return out;
}

}  // namespace common::fs
