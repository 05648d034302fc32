// Common-subexpression elimination of BinOp and ICmp within a basic block.
#pragma once

#include <cstdint>
#include <variant>

#include "ir/ir.h"

namespace opt::common_subexpr {

// The identity of one operand: values by number, integers by value, floats
// by bit pattern (so 0.0 and -0.0 differ), all nulls alike, all undefs alike.
struct OperandKey {
  struct Value {
    uint64_t id;
    bool operator==(const Value&) const = default;
  };
  struct Int {
    int64_t value;
    bool operator==(const Int&) const = default;
  };
  struct Float {
    uint64_t bits;
    bool operator==(const Float&) const = default;
  };
  struct Null {
    bool operator==(const Null&) const = default;
  };
  struct Other {
    bool operator==(const Other&) const = default;
  };

  std::variant<Value, Int, Float, Null, Other> v;

  static OperandKey of(const ::ir::ir::Operand& operand);
  bool operator==(const OperandKey&) const = default;
};

// Merges each BinOp or ICmp that repeats an earlier one of the same block
// (same operation, same operands as written, same computation width) into
// the earlier one: its uses read the earlier result and it is deleted. Only
// within a block, since an earlier block need not run before a later one.
void eliminate_common_subexprs(::ir::ir::Function& function);

}  // namespace opt::common_subexpr
