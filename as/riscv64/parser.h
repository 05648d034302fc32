// Reads RISC-V 64 assembly text (GNU syntax) into parsed lines. Errors name
// the 1-based line.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "as/riscv64/types.h"
#include "common/result.h"

namespace as::riscv64::parser {

template <typename T>
using Res = common::Result<T, std::string>;
using Status = common::Result<void, std::string>;

// Every line of a text, in order. Names are views into the text, which must
// outlive them; decoded ".string" payloads are kept here.
struct ParsedText {
  std::vector<types::ParsedLine> lines;
  std::deque<std::string> strings;
};
// Every line of the text, or "line {n}: {message}".
Res<ParsedText> parse(std::string_view text);

// One line (without its line end) into `out`, reusing its operand storage.
// A ".string" payload is decoded into `scratch`, which must outlive the use
// of `out`.
Status parse_line(std::string_view line, types::ParsedLine& out, std::string& scratch);
Res<types::Directive> parse_directive(std::string_view line, std::string& scratch);
// An instruction line, trimmed and without its comment.
Status parse_instruction(std::string_view line, types::ParsedLine& out);
// How RISC-V spells the shared directives.
extern const directive::Dialect kDialect;

// The longest leading run of ASCII letters, digits, '_', '.' and '@', and the rest.
std::pair<std::string_view, std::string_view> parse_name(std::string_view text);
// On text beginning with '(': the base register and the text after ')'.
Res<std::pair<types::IntReg, std::string_view>> parse_mem_base(std::string_view text);
// One operand from the start of `text`, with the unread rest.
Res<std::pair<types::Operand, std::string_view>> parse_one_operand(std::string_view text);

}  // namespace as::riscv64::parser
