// Dead-code elimination: instructions whose results nobody reads, then the
// blocks that cannot be reached from the entry block.
#pragma once

#include "ir/ir.h"
#include "ir/value_map.h"
#include "opt/analysis.h"
#include "opt/common_subexpr.h"

namespace opt::dead_code_elimination {

namespace ir = ::ir::ir;

// One step: read counts, dead instructions, reachable blocks. Not repeated
// to a fixpoint: an instruction whose only readers die in this step dies in
// the next one. Returns whether some value lost its last reader in this
// step; without one the next step would find nothing.
bool run(ir::Function& function);
// The same with the read counts already known (every operand that names a
// value anywhere in the function as it stands); the step uses them up.
bool run(ir::Function& function, analysis::UseCounts& used);
// The instruction step of run alone, for a function whose blocks are all
// reachable: run has been through it, and nothing since has changed a
// terminator's labels or added a block.
void run_on_reachable(ir::Function& function);
// The same with common-subexpression merging riding on its two walks: the
// walk that collects the read values first rewrites each operand naming a
// repeat, and the deleting walk drops the repeats with the dead. What it
// leaves is what merging and then run_on_reachable leave: a repeat reads
// what the instruction it repeats reads.
void run_on_reachable(ir::Function& function, const common_subexpr::Repeats& repeats);

// Deletes every instruction that has a result nobody in `used` reads, except
// Calls and the parameter slots (the first params.size() Allocas of block 0).
void eliminate_dead_instructions(ir::Function& function, const analysis::ValueSet& used);

}  // namespace opt::dead_code_elimination
