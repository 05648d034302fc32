// The error value of the parser, checker, IR lowering, optimizer and code
// generators, and the system error text shared by every file message.
#pragma once

#include <cstdint>
#include <string>

#include "common/result.h"
#include "common/span.h"

namespace common {

// An operating-system I/O error: an errno value, or one of the library's own
// errors with a fixed message (errno 0).
struct IoError {
  int code = 0;
  std::string message;  // used only when code == 0

  static IoError from_errno(int e) { return IoError{e, {}}; }
  static IoError invalid_utf8() { return IoError{0, "stream did not contain valid UTF-8"}; }
  static IoError not_regular() { return IoError{0, "not a regular file"}; }

  // "No such file or directory (os error 2)"
  std::string text() const;
};

// strerror text plus " (os error N)".
std::string system_error_text(int errno_value);

struct Error {
  enum class Kind : uint8_t { Io = 0, Lexer = 1, Parser = 2, Semantic = 3, Codegen = 4, Assembler = 5 };

  Kind kind = Kind::Codegen;
  std::string message;
  span::Span span = span::Span::none();
  IoError io;

  static Error from_io(IoError e) { Error r; r.kind = Kind::Io; r.io = std::move(e); return r; }
  static Error lexer(std::string m, span::Span s) { return make(Kind::Lexer, std::move(m), s); }
  static Error parser(std::string m, span::Span s) { return make(Kind::Parser, std::move(m), s); }
  static Error semantic(std::string m, span::Span s) { return make(Kind::Semantic, std::move(m), s); }
  static Error codegen(std::string m) { return make(Kind::Codegen, std::move(m), span::Span::none()); }
  static Error assembler(std::string m) { return make(Kind::Assembler, std::move(m), span::Span::none()); }

  // Display text: kind prefix followed by the message; never the span.
  std::string to_string() const;

 private:
  static Error make(Kind k, std::string m, span::Span s) {
    Error r;
    r.kind = k;
    r.message = std::move(m);
    r.span = s;
    return r;
  }
};

template <typename T>
using Res = Result<T, Error>;

}  // namespace common
