// Directive lines: splitting into name and argument, and #if conditions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/result.h"
#include "preprocessor/macros.h"

namespace preprocessor::directives {

// (name, argument) when the first non-blank character of `line` is "#".
// The name is the identifier after the "#"; the argument is the rest,
// trimmed.
std::optional<std::pair<std::string_view, std::string_view>> parse_directive_line(std::string_view line);

// The white space that separates tokens in a line: the ASCII blanks.
inline bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The position in `s` from `i` on past ASCII white space.
inline size_t skip_ascii_space(std::string_view s, size_t i) {
  while (i < s.size() && is_ascii_space(s[i])) ++i;
  return i;
}

// The position past the block comment that opens at `i` and closes in `s`;
// `i` when none does.
inline size_t past_closed_comment(std::string_view s, size_t i) {
  if (i + 1 >= s.size() || s[i] != '/' || s[i + 1] != '*') return i;
  const size_t close = s.find("*/", i + 2);
  return close == std::string_view::npos ? i : close + 2;
}

// The position in `s` from `i` on past ASCII white space and the block
// comments that close in `s`, which separate as white space does. (Inline:
// the preprocessor asks it of every line.)
inline size_t skip_space_and_comments(std::string_view s, size_t i) {
  for (;;) {
    i = skip_ascii_space(s, i);
    const size_t past = past_closed_comment(s, i);
    if (past == i) return i;
    i = past;
  }
}

// `s` with each block comment that closes in it made one blank, as C reads
// it; the rest as written.
std::string comments_as_blanks(std::string_view s);

// An #if / #elif condition before macro expansion: each `defined NAME` and
// `defined ( NAME )` replaced by 1 or 0, since its name must not expand.
// `directive` ("if" or "elif") names the directive in messages.
common::Result<std::string, std::string> resolve_defined(std::string_view cond, const macros::MacroTable& macros,
                                                         std::string_view directive);

// The value of an expanded #if / #elif condition, a C integer constant
// expression evaluated in intmax_t / uintmax_t: names left are 0, `defined`
// that expansion brought in is answered from `macros`. Malformed conditions
// and division by zero where it is evaluated are errors.
common::Result<bool, std::string> eval_pp_expr(std::string_view expanded, const macros::MacroTable& macros,
                                               std::string_view directive);

}  // namespace preprocessor::directives
