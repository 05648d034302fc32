#include "opt/opt.h"

#include "opt/common_subexpr.h"
#include "opt/constant_propagation.h"
#include "opt/dead_code_elimination.h"

namespace opt {

namespace ir = ::ir::ir;

common::Res<void> optimize(ir::Module& module) {
  for (ir::Function& function : module.functions) optimize_function(function);
  return {};
}

void optimize_function(ir::Function& function) {
  if (function.is_declaration || function.blocks.empty()) return;
  // The last walk of folding, when there was one, counted the readers.
  auto used = constant_propagation::run_until_fixpoint(function);
  const bool orphaned = used ? dead_code_elimination::run(function, *used) : dead_code_elimination::run(function);
  // Merging deletes exactly its repeats. The second dead-code step finds
  // something only where merging took something away or the first step
  // took a value's last reader. The first dropped every block nothing
  // reaches, and merging values leaves the branches alone: only the unread
  // instructions are left to go, and the merging rides on the two walks
  // that find them.
  const common_subexpr::Repeats repeats = common_subexpr::find_repeats(function);
  if (!repeats.empty() || orphaned) dead_code_elimination::run_on_reachable(function, repeats);
}

}  // namespace opt
