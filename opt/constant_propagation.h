// Constant folding repeated until a pass folds nothing.
#pragma once

#include <optional>

#include "ir/ir.h"
#include "opt/analysis.h"

namespace opt::constant_propagation {

namespace ir = ::ir::ir;

// One pass, and one more for each read placed before the value it reads.
// When the function changed, the last substitution walk has seen every
// operand as folding leaves them: what it returns then counts the readers
// of every value anywhere in the function, for dead-code elimination to
// start from.
std::optional<analysis::UseCounts> run_until_fixpoint(ir::Function& function);

}  // namespace opt::constant_propagation
