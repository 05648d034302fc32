/*
 * Wraps a base type in a declarator's pointer and array steps, asking a callback for the length of
 * each sized array.
 */
#include "ast/declared_type.h"

namespace ast {

std::optional<uint64_t> literal_array_length(const expr::Expr& size) {
  if (auto* lit = size.kind.as<expr::ExprKind::IntLiteral>()) return static_cast<uint64_t>(lit->value);
  return std::nullopt;
}

types::Type declared_type(types::Type base, const std::vector<decl::DerivedDeclarator>& steps,
                          const ArrayLengthFn& length) {
  using Step = decl::DerivedDeclarator;
  types::Type t = std::move(base);
  for (const auto& step : steps)
    if (step.is<Step::Pointer>()) t = types::Type::pointer_to(std::move(t));
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    const auto* arr = it->as<Step::Array>();
    if (!arr) continue;
    // Stays empty for "[]" and also when `length` finds no value, so the resulting type does not
    // tell the two apart.
    std::optional<uint64_t> n;
    if (arr->size) n = length(*arr->size);
    t = types::Type{types::TypeKind::Array{Box<types::Type>(std::move(t)), n}, {}};
  }
  return t;
}

}  // namespace ast
