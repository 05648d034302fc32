// Reads AArch64 assembly text (GNU syntax) into parsed lines. Errors name
// the 1-based line: "line {n}: {message}".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "as/aarch64/types.h"
#include "common/result.h"

namespace as::aarch64::parser {

template <typename T>
using Res = common::Result<T, std::string>;
using Status = common::Result<void, std::string>;

// One line (without its line feed) into `out`, which is reused from line to
// line so that reading a line allocates nothing; the message has no line
// number. A ".string" payload is decoded into `scratch`, which must outlive
// the use of `out`.
Status parse_line(std::string_view raw, types::ParsedLine& out, std::string& scratch);
// An instruction line, trimmed and without its comment.
Status parse_instruction(std::string_view text, types::ParsedLine& out);
// How AArch64 spells the shared directives.
extern const directive::Dialect kDialect;

// The line up to its comment: "//" anywhere outside a string, or '#' that
// opens the line or follows a byte other than blank, ',' and '[' (a '#'
// after those is an immediate's prefix).
std::string_view strip_comment(std::string_view line);
// The operands of an instruction, after its mnemonic.
Status parse_operands(std::string_view text, types::ParsedLine& out);
// One operand from the start of `text`; `rest` is what follows it.
Status parse_operand(std::string_view text, types::Operand& op, std::string_view& rest);

// The longest leading run of ASCII letters, digits, '_', '.' and '@', and the rest.
std::pair<std::string_view, std::string_view> parse_name(std::string_view text);
// The integer at the start of `text` (after blanks) and the text after it.
Res<std::pair<int64_t, std::string_view>> parse_integer_prefix(std::string_view text);

}  // namespace as::aarch64::parser
