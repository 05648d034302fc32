#include "opt/dead_code_elimination.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "ir/value_map.h"
#include "ir/visit.h"

namespace opt::dead_code_elimination {

using namespace ::ir::ir;

namespace {

using ::ir::value_map::ValueFlags;

// `is_used(value)` says whether anything reads the value.
template <typename IsUsed>
bool keeps(const Instruction& inst, const IsUsed& is_used) {
  if (inst.kind.is<InstructionKind::Store>() || inst.kind.is<InstructionKind::Call>()) return true;
  if (!inst.result) return true;
  return is_used(*inst.result);
}

// `drop(inst)` says whether an instruction goes whatever is said of it here;
// `gone(inst)` is told of each instruction that goes, before it does.
template <typename IsUsed, typename Drop, typename Gone>
void eliminate_dead(Function& function, const IsUsed& is_used, const Drop& drop, const Gone& gone) {
  for (std::size_t b = 0; b < function.blocks.size(); ++b) {
    auto& insts = function.blocks[b].instructions;
    // Parameter slots: the code generators bind arguments to them by position.
    std::size_t slots_left = b == 0 ? function.params.size() : 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < insts.size(); ++i) {
      bool slot = false;
      if (slots_left > 0 && insts[i].kind.is<InstructionKind::Alloca>()) {
        slot = true;
        --slots_left;
      }
      if (!slot && (drop(insts[i]) || !keeps(insts[i], is_used))) {
        gone(insts[i]);
        continue;
      }
      if (kept != i) insts[kept] = std::move(insts[i]);
      ++kept;
    }
    insts.erase(insts.begin() + static_cast<std::ptrdiff_t>(kept), insts.end());
  }
}

constexpr auto kNoRewrite = [](Operand&) {};
constexpr auto kNoDrop = [](const Instruction&) { return false; };
constexpr auto kNoCount = [](const Instruction&) {};

// Takes the readers in `inst` away from `used`, noting in `orphaned` a
// value that loses its last one.
template <typename Operands>
void release_reads(Operands& operands, analysis::UseCounts& used, bool& orphaned) {
  ::ir::visit::for_each_operand(operands, [&](const Operand& op) {
    if (const Value* v = op.as_value(); v && used.release(v->id)) orphaned = true;
  });
}

// The instruction step of run, each operand first passed through
// `rewrite(op)` and the instructions for which `drop(inst)` holds deleted
// as well; returns the function's value-number bound.
template <typename Rewrite, typename Drop>
std::size_t remove_unread(Function& function, const Rewrite& rewrite, const Drop& drop) {
  // Value numbers are dense within a function: a flag per number instead
  // of a hash set of every operand. The bound from the instruction count
  // alone spares a walk over the results.
  const std::size_t bound = ::ir::value_map::dense_value_limit(function);
  ValueFlags used(bound);
  for (BasicBlock& block : function.blocks) {
    ::ir::visit::for_each_operand(block, [&](Operand& op) {
      rewrite(op);
      if (const Value* v = op.as_value()) used.set(v->id);
    });
  }
  eliminate_dead(function, [&](const Value& v) { return used.test(v.id); }, drop, kNoCount);
  return bound;
}

// Position in the entry block just after the parameter slots.
std::size_t after_parameter_slots(const Function& function) {
  const auto& insts = function.blocks[0].instructions;
  std::size_t slots = function.params.size(), seen = 0, pos = 0;
  while (seen < slots && pos < insts.size()) {
    if (insts[pos].kind.is<InstructionKind::Alloca>()) ++seen;
    ++pos;
  }
  return seen < slots ? insts.size() : pos;
}

// Drops the unreachable blocks. A variable declared after a jump has its
// Alloca in a block nothing branches to while later, reachable code still
// uses its slot; Allocas are fixed frame slots, so such an Alloca moves into
// the entry block instead of leaving a dangling value behind.
void drop_unreachable_blocks(Function& function, const std::vector<char>& reachable, std::size_t bound,
                             analysis::UseCounts& used, bool& orphaned) {
  // Only results computed in a dropped block need the uses of the kept
  // ones; the blocks after a jump are mostly empty.
  bool dropped_results = false;
  for (std::size_t i = 0; i < function.blocks.size() && !dropped_results; ++i) {
    if (reachable[i]) continue;
    for (const Instruction& inst : function.blocks[i].instructions) dropped_results = dropped_results || inst.result;
  }
  ValueFlags kept_uses(dropped_results ? bound : 0);
  if (dropped_results) {
    for (std::size_t i = 0; i < function.blocks.size(); ++i) {
      if (!reachable[i]) continue;
      ::ir::visit::for_each_operand(function.blocks[i], [&](const Operand& op) {
        if (const Value* v = op.as_value()) kept_uses.set(v->id);
      });
    }
  }

  std::vector<Instruction> hoisted;
  ValueFlags lost(dropped_results ? bound : 0);  // results that leave with their block
  bool any_lost = false;
  // The kept blocks close up in place, in order; a dropped block is read
  // before anything moves over it.
  std::size_t out = 0;
  for (std::size_t i = 0; i < function.blocks.size(); ++i) {
    BasicBlock& block = function.blocks[i];
    if (reachable[i]) {
      if (out != i) function.blocks[out] = std::move(block);
      ++out;
      continue;
    }
    release_reads(block, used, orphaned);
    if (!dropped_results) continue;
    for (Instruction& inst : block.instructions) {
      if (!inst.result || !kept_uses.test(inst.result->id)) continue;
      if (inst.kind.is<InstructionKind::Alloca>()) {
        hoisted.push_back(std::move(inst));
      } else {
        lost.set(inst.result->id);
        any_lost = true;
      }
    }
  }
  function.blocks.erase(function.blocks.begin() + static_cast<std::ptrdiff_t>(out), function.blocks.end());

  if (!hoisted.empty()) {
    auto& entry = function.blocks[0].instructions;
    std::size_t pos = after_parameter_slots(function);
    entry.insert(entry.begin() + static_cast<std::ptrdiff_t>(pos), std::make_move_iterator(hoisted.begin()),
                 std::make_move_iterator(hoisted.end()));
  }
  // A value computed only in a dropped block is never computed on any path
  // that reaches its use: what the use reads is undefined.
  if (any_lost) {
    for (BasicBlock& block : function.blocks) {
      ::ir::visit::for_each_operand(block, [&](Operand& op) {
        if (const Value* v = op.as_value(); v && lost.test(v->id)) op = Operand(Constant(Constant::Undef{}));
      });
    }
  }
}

}  // namespace

void eliminate_dead_instructions(Function& function, const analysis::ValueSet& used) {
  eliminate_dead(function, [&](const Value& v) { return used.count(v) != 0; }, kNoDrop, kNoCount);
}

bool run(Function& function) {
  if (function.blocks.empty()) return false;
  analysis::UseCounts used(::ir::value_map::dense_value_limit(function));
  for (const BasicBlock& block : function.blocks) {
    ::ir::visit::for_each_operand(block, [&](const Operand& op) {
      if (const Value* v = op.as_value()) used.add(v->id);
    });
  }
  return run(function, used);
}

bool run(Function& function, analysis::UseCounts& used) {
  if (function.blocks.empty()) return false;
  // The counts stay exact as instructions and blocks go, so a value left
  // unread by this step is one whose count reaches zero here.
  bool orphaned = false;
  eliminate_dead(
      function, [&](const Value& v) { return used.test(v.id); }, kNoDrop,
      [&](const Instruction& inst) { release_reads(inst, used, orphaned); });
  std::vector<char> reachable = analysis::reachable_mask(function);
  std::size_t reached = 0;
  for (char r : reachable) reached += r != 0;
  if (reached != function.blocks.size())
    drop_unreachable_blocks(function, reachable, ::ir::value_map::dense_value_limit(function), used, orphaned);
  return orphaned;
}

void run_on_reachable(Function& function) {
  if (function.blocks.empty()) return;
  remove_unread(function, kNoRewrite, kNoDrop);
}

void run_on_reachable(Function& function, const common_subexpr::Repeats& repeats) {
  if (function.blocks.empty()) return;
  if (repeats.empty()) {
    remove_unread(function, kNoRewrite, kNoDrop);
    return;
  }
  remove_unread(
      function, [&](Operand& op) { repeats.rewrite(op); },
      [&](const Instruction& inst) { return repeats.is_repeat(inst); });
}

}  // namespace opt::dead_code_elimination
