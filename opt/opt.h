// Optimizer entry: rewrites every defined function in place.
#pragma once

#include "common/error.h"
#include "ir/ir.h"

namespace opt {

common::Res<void> optimize(::ir::ir::Module& module);

}  // namespace opt
