// Integer constant expressions (enumerator values, array sizes), evaluated
// with C's integer types: int arithmetic wraps at 32 bits, the usual
// arithmetic conversions pick each operation's type, and operations without
// a defined value (division by zero, oversized shifts) are not constants.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ast/expr.h"
#include "ast/types.h"

namespace ast::constant {

// Whether an enumerator of value `v` is an unsigned int: as in gcc, one past
// int that an unsigned int holds (the checker refuses it in an enum with
// negative values); any other is an int, or refused.
inline bool unsigned_enumerator(int64_t v) { return v > INT32_MAX && v <= UINT32_MAX; }

// The value of a name that is a constant (an enumerator), or nothing.
using NameValue = std::function<std::optional<int64_t>(std::string_view name)>;

// An integer type a cast converts to.
struct IntTarget {
  unsigned bits = 32;  // 1 for _Bool
  bool is_unsigned = false;
};
// The integer type a cast's type names, or nothing (not an integer type).
using CastTarget = std::function<std::optional<IntTarget>(const types::Type& ty)>;

// The target of a cast to an integer type, or nothing for any other type
// (typedef names included: they are the caller's to resolve).
std::optional<IntTarget> int_target(const types::Type& ty);

// The value, or nothing when `e` is not an integer constant expression.
// Without `cast_target`, casts are not constants.
std::optional<int64_t> fold_int(const expr::Expr& e, const NameValue& name_value,
                                const CastTarget& cast_target = nullptr);

}  // namespace ast::constant
