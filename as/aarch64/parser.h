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

// Every line of the text, in order. The lines hold views into `text`.
Res<std::vector<types::ParsedLine>> parse(std::string_view text);

// One line (without its line feed) into `out`, which is reused from line to
// line so that reading a line allocates nothing; the message has no line
// number.
Status parse_line(std::string_view raw, types::ParsedLine& out);

// The line up to its comment: "//" anywhere outside a string, or '#' that
// opens the line or follows a byte other than blank, ',' and '[' (a '#'
// after those is an immediate's prefix).
std::string_view strip_comment(std::string_view line);
// A trimmed line that starts with '.' and is not a label.
Status parse_directive(std::string_view line, types::Directive& out);
// The operands of an instruction, after its mnemonic.
Status parse_operands(std::string_view text, types::ParsedLine& out);
// One operand from the start of `text`; `rest` is what follows it.
Status parse_operand(std::string_view text, types::Operand& op, std::string_view& rest);

// The longest leading run of ASCII letters, digits, '_', '.' and '@', and the rest.
std::pair<std::string_view, std::string_view> parse_name(std::string_view text);
// The integer at the start of `text` (after blanks) and the text after it.
Res<std::pair<int64_t, std::string_view>> parse_integer_prefix(std::string_view text);
// "invalid .zero value: '{arg}'" for an argument as written.
std::string invalid_zero_message(std::string_view arg);

}  // namespace as::aarch64::parser
