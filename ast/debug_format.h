// Pieces of the syntax tree's debug text: quoted text, characters, floats,
// optionals and lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ast/box.h"
#include "ast/shared.h"

namespace ast::debug_format {

// "text" with \t \r \n \\ \0 \" and \u{..} escapes.
std::string quote_str(std::string_view utf8);
// 'c' with the same escapes, the single quote escaped instead.
std::string quote_char(char32_t c);
// Shortest round-trip form: 1.0, 0.5, 1e16, 1.5e-7, NaN, inf, -inf.
std::string float_text(double v);

template <typename T, typename F>
std::string optional(const std::optional<T>& o, F&& f) {
  return o ? "Some(" + f(*o) + ")" : std::string("None");
}

template <typename T, typename F>
std::string optional(const Box<T>& o, F&& f) {
  return o ? "Some(" + f(o) + ")" : std::string("None");
}

template <typename T, typename F>
std::string optional(const Shared<T>& o, F&& f) {
  return o ? "Some(" + f(*o) + ")" : std::string("None");
}

template <typename List, typename F>
std::string list(const List& items, F&& f) {
  std::string s = "[";
  bool first = true;
  for (const auto& item : items) {
    if (!first) s += ", ";
    first = false;
    s += f(item);
  }
  return s + "]";
}

}  // namespace ast::debug_format
