// Dead-code elimination: instructions whose results nobody reads, then the
// blocks that cannot be reached from the entry block.
#pragma once

#include "ir/ir.h"
#include "opt/analysis.h"

namespace opt::dead_code_elimination {

namespace ir = ::ir::ir;

// One step: used set, dead instructions, reachable blocks. Not repeated to a
// fixpoint: an instruction whose only readers die in this step dies in the
// next one.
void run(ir::Function& function);
// The instruction step of run alone, for a function whose blocks are all
// reachable: run has been through it, and nothing since has changed a
// terminator's labels or added a block.
void run_on_reachable(ir::Function& function);

// Deletes every instruction that has a result nobody in `used` reads, except
// Calls and the parameter slots (the first params.size() Allocas of block 0).
void eliminate_dead_instructions(ir::Function& function, const analysis::ValueSet& used);

}  // namespace opt::dead_code_elimination
