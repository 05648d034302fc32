// Directive lines: splitting into name and argument, and #if conditions.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "preprocessor/macros.h"

namespace preprocessor::directives {

// (name, argument) when the first non-blank character of `line` is "#".
// The name runs to the next ASCII white space; the argument is the rest,
// trimmed.
std::optional<std::pair<std::string_view, std::string_view>> parse_directive_line(std::string_view line);

// An #if / #elif condition: "defined NAME" in its spellings, or a plain
// signed decimal integer that is not zero. Everything else is false.
bool eval_pp_expr(std::string_view cond, const macros::MacroTable& macros);

}  // namespace preprocessor::directives
