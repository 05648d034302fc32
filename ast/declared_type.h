// The one way every stage turns specifiers plus declarator steps into a type.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "ast/decl.h"
#include "ast/expr.h"
#include "ast/types.h"

namespace ast {

// Length of an array step: the value of an integer-literal size, else none.
std::optional<uint64_t> literal_array_length(const expr::Expr& size);

using ArrayLengthFn = std::function<std::optional<uint64_t>(const expr::Expr&)>;

// Builds the declared type from `base` (the specifiers' type, qualifiers kept
// on it): every Pointer step wraps the type in vector order, then every Array
// step wraps it from the last to the first, so pointers bind to the base type
// and the first array step is the outermost (int *a[3] is an array of three
// pointers, int m[2][3] an array of two arrays of three). The new wrappers are
// unqualified. Function steps leave the type unchanged. `length` gives an
// array step's length from its size expression (absent for "[]").
types::Type declared_type(types::Type base, const std::vector<decl::DerivedDeclarator>& steps,
                          const ArrayLengthFn& length = literal_array_length);

}  // namespace ast
