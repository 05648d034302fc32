// Reads x86-64 assembly text into parsed lines (labels, directives,
// instructions with AT&T operands). Errors name the 1-based line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "as/x86_64/types.h"
#include "common/result.h"

namespace as::x86_64::parser {

template <typename T>
using Res = common::Result<T, std::string>;

// One record per source line, or "line {n}: {message}".
Res<std::vector<types::ParsedLine>> parse(std::string_view text);

using Status = common::Result<void, std::string>;

// Line steps. The forms that fill a `ParsedLineView` keep names as views
// into the line (a decoded ".string" goes to `scratch`) and reuse the
// record's operand storage, so reading a line allocates nothing.
Res<types::ParsedLine> parse_line(std::string_view line);
// How x86-64 spells the shared directives.
extern const directive::Dialect kDialect;
Status parse_line(std::string_view line, types::ParsedLineView& out, std::string& scratch);
Res<types::Directive> parse_directive(std::string_view line);
Res<types::DirectiveView> parse_directive(std::string_view line, std::string& scratch);
// `terminated`: the byte just past `line` may be read, and it is "\n" or
// "\r" (as `line::LineReader::terminated` tells of the line it returned).
Status parse_instruction(std::string_view line, types::ParsedLineView& out, bool terminated = false);
Status parse_operand_list(std::string_view text, std::vector<types::OperandView>& ops);

// Operand readers: each takes the text up to the end of the line and returns
// its result with the unread rest.
Res<std::pair<types::OperandView, std::string_view>> parse_one_operand(std::string_view text);
Res<std::pair<types::OperandView, std::string_view>> parse_memory_operand(
    std::string_view text, std::optional<types::DisplacementView> disp);
Res<std::pair<types::SizedReg, std::string_view>> parse_register(std::string_view text);
std::pair<std::string_view, std::string_view> parse_symbol_name(std::string_view text);
Res<std::pair<int64_t, std::string_view>> parse_integer_prefix(std::string_view text);

}  // namespace as::x86_64::parser
