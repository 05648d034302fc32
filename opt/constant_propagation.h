// Constant folding repeated until a pass folds nothing.
#pragma once

#include <optional>

#include "ir/ir.h"
#include "ir/value_map.h"

namespace opt::constant_propagation {

namespace ir = ::ir::ir;

// One pass, and one more for each read placed before the value it reads.
// When the function changed, the last substitution walk has seen every
// operand as folding leaves them: what it returns is then the set of values
// read anywhere in the function, for dead-code elimination to start from.
std::optional<::ir::value_map::ValueFlags> run_until_fixpoint(ir::Function& function);

}  // namespace opt::constant_propagation
