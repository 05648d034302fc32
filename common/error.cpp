/*
 * Builds the one-line text of an error; an Io error takes its words from the nested IoError, the
 * other kinds from message.
 */
#include "common/error.h"

#include <cstring>

namespace common {

std::string system_error_text(int errno_value) {
  return std::string(std::strerror(errno_value)) + " (os error " + std::to_string(errno_value) + ")";
}

std::string IoError::text() const { return code == 0 ? message : system_error_text(code); }

std::string Error::to_string() const {
  switch (kind) {
    case Kind::Io: return "IO error: " + io.text();
    case Kind::Lexer: return "Lexer error: " + message;
    case Kind::Parser: return "Parser error: " + message;
    case Kind::Semantic: return "Semantic error: " + message;
    case Kind::Codegen: return "Codegen error: " + message;
    case Kind::Assembler: return "Assembler error: " + message;
  }
  // Reached only if kind holds a value outside its enumerators; the text then has no prefix.
  return message;
}

}  // namespace common
