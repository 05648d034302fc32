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

struct MacroToken {
  enum class Kind : uint8_t { Ident, Number, Other, Whitespace, Param, VaArgs };
  Kind kind = Kind::Other;
  std::string text;  // Ident, Number, Other, Whitespace
  size_t param = 0;  // Param: index into the parameter list
};

struct ObjectMacro {
  std::string replacement;
};

struct FunctionMacro {
  std::vector<std::string> params;
  std::vector<MacroToken> body;
  bool variadic = false;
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
