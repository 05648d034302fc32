#include "common/fs.h"

#include "common/unicode.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>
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

TextReader::~TextReader() {
  if (fd_ >= 0) ::close(fd_);
}

TextReader::TextReader(TextReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      size_hint_(other.size_hint_),
      carry_(std::move(other.carry_)),
      end_(other.end_),
      error_(std::move(other.error_)) {}

TextReader& TextReader::operator=(TextReader&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_hint_ = other.size_hint_;
    carry_ = std::move(other.carry_);
    end_ = other.end_;
    error_ = std::move(other.error_);
  }
  return *this;
}

Result<TextReader, IoError> TextReader::open(const std::string& path) {
  TextReader r;
  // Without O_NONBLOCK, opening a FIFO would wait for a writer.
  do { r.fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); } while (r.fd_ < 0 && errno == EINTR);
  if (r.fd_ < 0) return err(IoError::from_errno(errno));
  struct stat st;
  if (::fstat(r.fd_, &st) != 0) return err(IoError::from_errno(errno));
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return err(IoError::not_regular());
  r.size_hint_ = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  return r;
}

namespace {

// Where the last whole character of `s` ends: before a lead byte whose
// sequence runs past the end. What comes after it waits for the next block.
size_t whole_characters(std::string_view s) {
  for (size_t back = 1; back <= 3 && back <= s.size(); ++back) {
    const auto b = static_cast<unsigned char>(s[s.size() - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return need > back ? s.size() - back : s.size();
  }
  return s.size();
}

}  // namespace

Result<size_t, IoError> TextReader::read(std::string& out, size_t block) {
  if (error_) return err(*error_);
  if (end_) return size_t{0};
  const size_t start = out.size();
  const size_t limit = start + std::max(block, carry_.size() + 4);
  out += carry_;
  carry_.clear();
  for (;;) {
    const size_t at = out.size();
    out.resize(limit);
    ssize_t got = ::read(fd_, out.data() + at, limit - at);
    if (got < 0) {
      out.resize(at);
      if (errno == EINTR) continue;
      error_ = IoError::from_errno(errno);
      return err(*error_);
    }
    out.resize(at + static_cast<size_t>(got));
    if (got == 0) {
      end_ = true;
      break;
    }
    // A block that ends inside a character leaves it for the next one.
    const size_t whole = start + whole_characters(std::string_view(out).substr(start));
    if (whole > start || out.size() == limit) {
      carry_.assign(out, whole, std::string::npos);
      out.resize(whole);
      break;
    }
  }
  if (!is_valid_utf8(std::string_view(out).substr(start))) {
    out.resize(start);
    error_ = IoError::invalid_utf8();
    return err(*error_);
  }
  return out.size() - start;
}

std::optional<IoError> TextReader::drain() {
  std::string scratch;
  for (;;) {
    scratch.clear();
    auto r = read(scratch, size_t{1} << 20);
    if (!r) return r.error();
    if (*r == 0) return std::nullopt;
  }
}

Result<std::string, IoError> read_text_file(const std::string& path) {
  auto reader = TextReader::open(path);
  if (!reader) return err(std::move(reader).error());
  std::string out;
  // One block for the whole file, as it was when opened; a file that grows
  // meanwhile is read on to its end.
  size_t block = static_cast<size_t>(reader->size_hint()) + 1;
  for (;;) {
    auto r = reader->read(out, block < 32768 ? 65536 : block);
    if (!r) return err(std::move(r).error());
    if (*r == 0) break;
    block = out.size();
  }
  return out;
}

}  // namespace common::fs
