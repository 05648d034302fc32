#include "common/fs.h"

#include "common/unicode.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace common::fs {

bool is_valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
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
  do { fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC); } while (fd < 0 && errno == EINTR);
  if (fd < 0) return err(IoError::from_errno(errno));
  std::string out;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return err(IoError::from_errno(e));
    }
    if (got == 0) break;
    out.append(buf, static_cast<size_t>(got));
  }
  ::close(fd);
  if (!is_valid_utf8(out)) return err(IoError::invalid_utf8());
  return out;
}

}  // namespace common::fs
