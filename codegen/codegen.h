// The code generation entry: a whole module's assembly text for a target.
#pragma once

#include <string>

#include "codegen/target.h"
#include "common/error.h"
#include "ir/ir.h"

namespace codegen {

namespace ir = ::ir::ir;

// The whole assembly text of the module for the target.
common::Res<std::string> generate(const ir::Module& module, Target target);

}  // namespace codegen
