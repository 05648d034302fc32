// Optimizer entry: rewrites every defined function in place.
#pragma once

#include "common/error.h"
#include "ir/ir.h"

namespace opt {

namespace ir = ::ir::ir;

common::Res<void> optimize(ir::Module& module);
// The same passes on one function; the optimizer works a function at a
// time, so a caller may optimize each as soon as it is lowered.
void optimize_function(ir::Function& function);

}  // namespace opt
