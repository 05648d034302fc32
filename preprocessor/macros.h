// Macro definitions: object-like (replacement text) and function-like
// (parameters, body tokens, variadic flag), and how #define builds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace preprocessor::macros {

// A body token of a function-like macro. A table of many macros holds
// many of these: the text lies in the macro's `text`, not in the token.
struct MacroToken {
  enum class Kind : uint8_t { Ident, Number, Other, Whitespace, Param, VaArgs };
  Kind kind = Kind::Other;
  uint32_t param = 0;  // Param: index into the parameter list
  // Ident, Number, Other, Whitespace: the bytes [start, start + size) of
  // the macro's `text`.
  uint32_t start = 0;
  uint32_t size = 0;
};

struct ObjectMacro {
  std::string replacement;
};

struct FunctionMacro {
  // The parameters' names are needed only while the body is read: what
  // expansion wants is their number.
  uint32_t param_count = 0;
  bool variadic = false;
  std::vector<MacroToken> body;
  // The body tokens' texts one after another.
  std::string text;

  std::string_view text_of(const MacroToken& t) const { return std::string_view(text).substr(t.start, t.size); }
};

using MacroDef = std::variant<ObjectMacro, FunctionMacro>;

// Hash and equality that let a std::string-keyed map be searched by string_view.
struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};
using MacroTable = std::unordered_map<std::string, MacroDef, StringHash, std::equal_to<>>;

// The name and definition that `#define` makes of its (trimmed) argument.
std::pair<std::string, MacroDef> parse_define(std::string_view arg);

// The name that `#undef` removes: the argument's first word.
std::string_view first_word(std::string_view arg);

}  // namespace preprocessor::macros
