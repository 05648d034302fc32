#include "opt/opt.h"

#include <cstddef>

#include "opt/common_subexpr.h"
#include "opt/constant_propagation.h"
#include "opt/dead_code_elimination.h"

namespace opt {

namespace ir = ::ir::ir;

common::Res<void> optimize(ir::Module& module) {
  for (ir::Function& function : module.functions) optimize_function(function);
  return {};
}

namespace {

// Both steps between the dead-code ones only ever delete: an unchanged size
// means an unchanged function.
std::size_t size_of(const ir::Function& function) {
  std::size_t n = function.blocks.size();
  for (const auto& block : function.blocks) n += block.instructions.size();
  return n;
}

}  // namespace

void optimize_function(ir::Function& function) {
  if (function.is_declaration || function.blocks.empty()) return;
  // The last walk of folding, when there was one, found what is read.
  const auto used = constant_propagation::run_until_fixpoint(function);
  const std::size_t before = size_of(function);
  if (used) dead_code_elimination::run(function, *used);
  else dead_code_elimination::run(function);
  // Merging deletes exactly its repeats. The second dead-code step finds
  // something only where the first step or the merging took something away.
  // The first dropped every block nothing reaches, and merging values leaves
  // the branches alone: only the unread instructions are left to go, and the
  // merging rides on the two walks that find them.
  const common_subexpr::Repeats repeats = common_subexpr::find_repeats(function);
  if (!repeats.empty() || size_of(function) != before) dead_code_elimination::run_on_reachable(function, repeats);
}

}  // namespace opt
