// One constant-folding pass: integer BinOps and ICmps whose operands are
// both integer constants are computed here, their constants substituted
// into every use, and the folded instructions removed.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ir/ir.h"
#include "ir/value_map.h"
#include "opt/analysis.h"

namespace opt::constant_folding {

namespace ir = ::ir::ir;

// What one folded instruction computes: its constant and, for a BinOp, the
// width it was computed at (a zero extension of it extends from there; 0
// for an ICmp, whose 0 or 1 needs no care).
struct Fold {
  int64_t value = 0;
  unsigned width = 0;
};

// The folds of one pass by result number.
class FoldMap {
 public:
  explicit FoldMap(const ir::Function& function) { map_.reset(::ir::value_map::dense_value_limit(function)); }
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  const Fold* find(const ir::Value& v) const { return map_.find(v.id); }
  void insert(const ir::Value& v, Fold fold) {
    if (!map_.contains(v.id)) ++count_;
    map_.insert_or_assign(v.id, fold);
  }

 private:
  ::ir::value_map::ValueMap<Fold> map_;
  std::size_t count_ = 0;
};

// The value the generated code computes for `a op b` at the width of `ty`,
// or nothing where it must be left to run time (division by zero, the
// narrow minimum divided by -1, floating types).
std::optional<int64_t> fold_binop(ir::BinOpKind op, const ir::IrType& ty, int64_t a, int64_t b);
// 1 or 0; nothing for floating types.
std::optional<int64_t> fold_icmp(ir::CmpPredicate pred, const ir::IrType& ty, int64_t a, int64_t b);

// The results that fold in one pass, with their constants. An operand
// naming a result folded earlier in the pass counts as its constant.
FoldMap fold_constants_in_function(const ir::Function& function);
// Overwrites every operand that names a folded value with its constant and
// deletes the folded instructions, in one walk, counting in `used` every
// operand that names a value afterwards. Returns whether a BinOp or ICmp
// that stays now has two integer constants where it had a folded value
// before: only such an instruction can fold in another pass.
bool apply_folds(ir::Function& function, const FoldMap& folds, analysis::UseCounts& used);

}  // namespace opt::constant_folding
