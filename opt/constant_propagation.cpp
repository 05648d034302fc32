#include "opt/constant_propagation.h"

#include "ir/value_map.h"
#include "opt/constant_folding.h"

namespace opt::constant_propagation {

namespace ir = ::ir::ir;

std::optional<analysis::UseCounts> run_until_fixpoint(ir::Function& function) {
  // A pass folds every chain whose links come in block order; another is
  // needed only for a value read before the place it is computed, which the
  // substitution sees: without one, the next pass would fold nothing. Every
  // pass that folds something removes at least one instruction, so this ends.
  for (;;) {
    constant_folding::FoldMap folds = constant_folding::fold_constants_in_function(function);
    if (folds.empty()) return std::nullopt;
    analysis::UseCounts used(::ir::value_map::dense_value_limit(function));
    if (!constant_folding::apply_folds(function, folds, used)) return used;
  }
}

}  // namespace opt::constant_propagation
