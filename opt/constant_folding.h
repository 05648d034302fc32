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

using FoldMap = std::unordered_map<::ir::ir::Value, ::ir::ir::Constant, ::ir::ir::ValueHash>;

// The value the generated code computes for `a op b` at the width of `ty`,
// or nothing where it must be left to run time (division by zero, the
// narrow minimum divided by -1, floating types).
std::optional<int64_t> fold_binop(::ir::ir::BinOpKind op, const ::ir::ir::IrType& ty, int64_t a, int64_t b);
// 1 or 0; nothing for floating types.
std::optional<int64_t> fold_icmp(::ir::ir::CmpPredicate pred, const ::ir::ir::IrType& ty, int64_t a, int64_t b);

// Whether the instruction folds as it stands: a BinOp or ICmp with a result
// whose operands are integer constants that give a value.
bool folds(const ::ir::ir::Instruction& inst);

// The results that fold in one pass, with their constants.
FoldMap fold_constants_in_function(const ::ir::ir::Function& function);
// Overwrites every operand that names a folded value with its constant.
void substitute_constants(::ir::ir::Function& function, const FoldMap& folds);
// Deletes the instructions whose results were folded.
void remove_folded_instructions(::ir::ir::Function& function, const FoldMap& folds);

// The three steps above repeated until nothing folds, done in walks over
// the function that substitute each folded constant as they go: one walk
// unless a value is read before the place it is computed. False (and the
// function untouched) when a result number repeats or lies beyond the
// value-map bound; the pass-by-pass form handles those.
bool fold_in_one_walk(::ir::ir::Function& function);

// Storage for fold_in_place, kept from one function to the next.
struct FoldScratch {
  std::vector<uint8_t> flags;
  std::vector<int64_t> value;
  std::vector<uint8_t> width;
  // The results folded by the last call.
  std::vector<uint64_t> folded;
};
// fold_in_one_walk for a function whose result numbers are all distinct and
// below `bound`, except that the folded instructions stay where they stand:
// nothing reads their results any more, so dead-code elimination deletes
// them with the rest. Their results are left in `scratch.folded`.
void fold_in_place(::ir::ir::Function& function, std::size_t bound, FoldScratch& scratch);

}  // namespace opt::constant_folding
