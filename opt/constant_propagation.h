// Constant folding repeated until a pass folds nothing.
#pragma once

#include "ir/ir.h"

namespace opt::constant_propagation {

// One pass per link of the longest chain of dependent foldable operations.
void run_until_fixpoint(::ir::ir::Function& function);

}  // namespace opt::constant_propagation
