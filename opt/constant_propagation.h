// Constant folding repeated until a pass folds nothing.
#pragma once

#include "ir/ir.h"

namespace opt::constant_propagation {

namespace ir = ::ir::ir;

// One pass, and one more for each read placed before the value it reads.
void run_until_fixpoint(ir::Function& function);

}  // namespace opt::constant_propagation
