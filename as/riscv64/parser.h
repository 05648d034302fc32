// Reads RISC-V 64 assembly text (GNU syntax) into parsed lines. Errors name
// the 1-based line.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "as/riscv64/types.h"
#include "common/result.h"

namespace as::riscv64::parser {

template <typename T>
using Res = common::Result<T, std::string>;
using Status = common::Result<void, std::string>;

// Every line of the text, or "line {n}: {message}". The program's names are
// views into `text`, which must outlive it.
Res<types::Program> parse(std::string_view text);

// One line (without its line end) appended to `program`.
Status parse_line(std::string_view line, types::Program& program);
Res<types::Directive> parse_directive(std::string_view line, types::Program& program);

// The longest leading run of ASCII letters, digits, '_', '.' and '@', and the rest.
std::pair<std::string_view, std::string_view> parse_name(std::string_view text);
// On text beginning with '(': the base register and the text after ')'.
Res<std::pair<types::IntReg, std::string_view>> parse_mem_base(std::string_view text);
// One operand from the start of `text`, with the unread rest.
Res<std::pair<types::Operand, std::string_view>> parse_one_operand(std::string_view text);

}  // namespace as::riscv64::parser
