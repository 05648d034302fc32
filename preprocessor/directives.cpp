#include "preprocessor/directives.h"

#include <cstdint>

#include "common/unicode.h"

namespace preprocessor::directives {

namespace {

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

size_t skip_ascii_space(std::string_view s, size_t i) {
  while (i < s.size() && is_ascii_space(s[i])) ++i;
  return i;
}

}  // namespace

std::optional<std::pair<std::string_view, std::string_view>> parse_directive_line(std::string_view line) {
  size_t i = skip_ascii_space(line, 0);
  if (i >= line.size() || line[i] != '#') return std::nullopt;
  i = skip_ascii_space(line, i + 1);
  size_t name_end = i;
  while (name_end < line.size() && !is_ascii_space(line[name_end])) ++name_end;
  std::string_view name = line.substr(i, name_end - i);
  std::string_view arg;
  if (name_end < line.size()) arg = common::unicode::trim(line.substr(name_end + 1));
  return std::make_pair(name, arg);
}

bool eval_pp_expr(std::string_view cond, const macros::MacroTable& macros) {
  using common::unicode::trim;
  cond = trim(cond);
  if (cond.empty() || cond == "0") return false;
  constexpr std::string_view kDefined = "defined";
  if (cond.starts_with(kDefined)) {
    while (cond.starts_with(kDefined)) cond.remove_prefix(kDefined.size());
    cond = trim(cond);
    while (cond.starts_with('(')) cond.remove_prefix(1);
    while (cond.ends_with(')')) cond.remove_suffix(1);
    cond = trim(cond);
    return macros.find(cond) != macros.end();
  }
  // An optional sign, then decimal digits only, within the signed 64-bit range.
  size_t i = cond[0] == '+' || cond[0] == '-' ? 1 : 0;
  if (i == cond.size()) return false;
  const uint64_t limit = cond[0] == '-' ? uint64_t{1} << 63 : INT64_MAX;
  uint64_t v = 0;
  for (; i < cond.size(); ++i) {
    char c = cond[i];
    if (c < '0' || c > '9') return false;
    uint64_t d = static_cast<uint64_t>(c - '0');
    if (v > (limit - d) / 10) return false;
    v = v * 10 + d;
  }
  return v != 0;
}

}  // namespace preprocessor::directives
