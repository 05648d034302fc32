// One constant-folding pass: integer BinOps and ICmps whose operands are
// both integer constants are computed here, their constants substituted
// into every use, and the folded instructions removed.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "ir/ir.h"

namespace opt::constant_folding {

namespace ir = ::ir::ir;

using FoldMap = std::unordered_map<ir::Value, ir::Constant, ir::ValueHash>;

// The value the generated code computes for `a op b` at the width of `ty`,
// or nothing where it must be left to run time (division by zero, the
// narrow minimum divided by -1, floating types).
std::optional<int64_t> fold_binop(ir::BinOpKind op, const ir::IrType& ty, int64_t a, int64_t b);
// 1 or 0; nothing for floating types.
std::optional<int64_t> fold_icmp(ir::CmpPredicate pred, const ir::IrType& ty, int64_t a, int64_t b);

// The results that fold in one pass, with their constants. An operand
// naming a result folded earlier in the pass counts as its constant.
FoldMap fold_constants_in_function(const ir::Function& function);
// Overwrites every operand that names a folded value with its constant.
void substitute_constants(ir::Function& function, const FoldMap& folds);
// Deletes the instructions whose results were folded.
void remove_folded_instructions(ir::Function& function, const FoldMap& folds);

}  // namespace opt::constant_folding
