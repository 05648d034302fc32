// File reading with the system error text of the failing call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"

namespace common::fs {

// A text file read a block at a time, so that a long input need not be held
// whole. Every block ends on a whole UTF-8 character, and each is checked
// before it is handed out: a malformed one fails the read.
class TextReader {
 public:
  TextReader() = default;
  ~TextReader();
  TextReader(TextReader&& other) noexcept;
  TextReader& operator=(TextReader&& other) noexcept;
  // Opens a regular file (a device or pipe could block or never end; a
  // directory fails at the first read, with EISDIR).
  static Result<TextReader, IoError> open(const std::string& path);
  // The file's size when it was opened.
  uint64_t size_hint() const { return size_hint_; }
  // Appends the next bytes, at most `block` of them (fewer where a block
  // would end inside a character), to `out`; 0 at the end.
  // After a failure, every further call fails the same way.
  Result<size_t, IoError> read(std::string& out, size_t block);
  // The failure met so far, if any.
  const std::optional<IoError>& error() const { return error_; }
  // Reads, checks and drops what is left; the first failure, if any.
  std::optional<IoError> drain();

 private:
  int fd_ = -1;
  uint64_t size_hint_ = 0;
  std::string carry_;  // a character cut by the end of the last block
  bool end_ = false;
  std::optional<IoError> error_;
};

// Reads the whole file with POSIX calls; fails with the errno of the failing
// call (a directory gives EISDIR) or with the invalid-UTF-8 error.
Result<std::string, IoError> read_text_file(const std::string& path);

// Strict UTF-8 check (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

}  // namespace common::fs
