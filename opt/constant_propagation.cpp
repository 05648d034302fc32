#include "opt/constant_propagation.h"

#include "opt/constant_folding.h"

namespace opt::constant_propagation {

namespace ir = ::ir::ir;

void run_until_fixpoint(ir::Function& function) {
  // A pass folds every chain whose links come in block order; another is
  // needed only for a value read before the place it is computed. Every
  // pass that folds something removes at least one instruction, so this ends.
  for (;;) {
    constant_folding::FoldMap folds = constant_folding::fold_constants_in_function(function);
    if (folds.empty()) return;
    constant_folding::substitute_constants(function, folds);
    constant_folding::remove_folded_instructions(function, folds);
  }
}

}  // namespace opt::constant_propagation
