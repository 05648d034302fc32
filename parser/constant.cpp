// Enumerator values and member array sizes are folded as C's integer
// constant expressions, with the enumerators seen so far as names and casts
// to the integer types written out (a typedef name is not known here).
#include "ast/constant.h"
#include "parser/internal.h"

namespace parser::parser {

std::optional<int64_t> Parser::fold(const ast::expr::Expr& e) const {
  return ast::constant::fold_int(
      e,
      [this](std::string_view name) -> std::optional<int64_t> {
        auto it = enum_values_.find(name);
        if (it == enum_values_.end()) return std::nullopt;
        return it->second;
      },
      ast::constant::int_target);
}

}  // namespace parser::parser
