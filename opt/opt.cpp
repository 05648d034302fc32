#include "opt/opt.h"

#include "opt/common_subexpr.h"
#include "opt/constant_propagation.h"
#include "opt/dead_code_elimination.h"

namespace opt {

common::Res<void> optimize(::ir::ir::Module& module) {
  for (::ir::ir::Function& function : module.functions) optimize_function(function);
  return {};
}

void optimize_function(::ir::ir::Function& function) {
  if (function.is_declaration || function.blocks.empty()) return;
  constant_propagation::run_until_fixpoint(function);
  dead_code_elimination::run(function);
  common_subexpr::eliminate_common_subexprs(function);
  // The first step dropped every block nothing reaches, and merging values
  // leaves the branches alone: only the unread instructions are left to go.
  dead_code_elimination::run_on_reachable(function);
}

}  // namespace opt
