#include "opt/opt.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ir/value_map.h"
#include "ir/visit.h"
#include "opt/analysis.h"
#include "opt/common_subexpr.h"
#include "opt/constant_folding.h"
#include "opt/constant_propagation.h"
#include "opt/dead_code_elimination.h"

namespace opt {

using namespace ::ir::ir;

namespace {

// The stages after folding one after another, each walking the whole
// function.
void run_stages_after_folding(Function& function) {
  dead_code_elimination::run(function);
  common_subexpr::eliminate_common_subexprs(function);
  // The first run dropped every block nothing reaches, and merging values
  // leaves the branches alone.
  dead_code_elimination::run_on_reachable(function);
}

// Per value number, while the stages run fused.
enum : uint8_t {
  kResult = 1,  // some instruction has this result
  kRepeat = 2,  // repeats an earlier result of its block: `first` holds it
};

// Storage kept from one function to the next; `flags` and `reads` are zero
// up to `top` between functions.
struct Scratch {
  std::vector<uint8_t> flags;
  // How many operands read each value in the function as it stands.
  std::vector<uint32_t> reads;
  std::vector<uint64_t> first;
  // Values read by instructions deleted during the walk that follows the
  // first dead-code step: their counts drop once that walk is done.
  std::vector<uint64_t> dropped_reads;
  std::vector<uint64_t> repeats_found;
  constant_folding::FoldScratch fold;
  analysis::Reachability reachability;
  common_subexpr::RepeatFinder repeats;
};

Scratch& scratch() {
  static Scratch s;
  return s;
}

using K = InstructionKind;

bool has_effect(std::size_t tag) { return tag == K::tag_of<K::Store>() || tag == K::tag_of<K::Call>(); }

bool constant_int(const Operand& op) { return op.as_int().has_value(); }

// Whether the instruction might fold: a cheap look before asking the folder.
bool may_fold(const Instruction& inst) {
  if (const auto* b = inst.kind.as<K::BinOp>()) return constant_int(b->lhs) && constant_int(b->rhs);
  if (const auto* c = inst.kind.as<K::ICmp>()) return constant_int(c->lhs) && constant_int(c->rhs);
  return false;
}

enum class Fused {
  kDone,
  kUnfit,   // the function is untouched
  kFolded,  // only the folding is done
};

// The stages fused into a few walks, with a count of readers per value in
// place of each stage's used set. One walk counts the reads and checks the
// shape; the folding leaves what it folds in place, unread; one more walk
// does the first dead-code step, drops the unreachable blocks and finds,
// deletes and redirects the repeats. The second dead-code step walks again
// only when a count dropped to zero. Only for the shape the builder gives
// (result numbers distinct and below the value-map limit); only the folding
// when a dropped block computes a result that might be read.
Fused run_fused(Function& function, Scratch& s) {
  std::vector<BasicBlock>& blocks = function.blocks;
  // One past the last result: the builder numbers results in order.
  uint64_t top = 0;
  for (std::size_t b = blocks.size(); b-- > 0 && top == 0;) {
    const auto& insts = blocks[b].instructions;
    for (std::size_t i = insts.size(); i-- > 0;) {
      if (insts[i].result) {
        top = insts[i].result->id + 1;
        break;
      }
    }
  }
  if (top > ::ir::value_map::dense_value_limit(function)) return Fused::kUnfit;
  if (s.flags.size() < top) {
    s.flags.resize(top, 0);
    s.reads.resize(top, 0);
    s.first.resize(top, 0);
  }
  uint8_t* const flags = s.flags.data();
  uint32_t* const reads = s.reads.data();
  auto clear = [&] {
    std::fill(flags, flags + top, 0);
    std::fill(reads, reads + top, 0);
  };

  // Results, reads and whether anything folds, in one walk. A number at or
  // past `top` names no result.
  bool odd = false, any_folds = false;
  auto count_read = [&](const Operand& op) {
    if (const Value* v = op.as_value(); v && v->id < top) ++reads[v->id];
  };
  for (const BasicBlock& block : blocks) {
    for (const Instruction& inst : block.instructions) {
      if (inst.result) {
        const uint64_t id = inst.result->id;
        if (id >= top || (flags[id] & kResult)) {
          odd = true;
          break;
        }
        flags[id] |= kResult;
        if (!any_folds && may_fold(inst)) any_folds = constant_folding::folds(inst);
      }
      ::ir::visit::for_each_operand(inst, count_read);
    }
    if (odd) break;
    if (block.terminator) ::ir::visit::for_each_operand(*block.terminator, count_read);
  }
  if (odd) {
    clear();
    return Fused::kUnfit;
  }
  // Every read of a folded result takes its constant.
  if (any_folds) {
    constant_folding::fold_in_place(function, top, s.fold);
    for (uint64_t id : s.fold.folded) reads[id] = 0;
  }

  // The reads of instructions deleted from here on count down only after
  // the walk: the first dead-code step goes by the counts of its start.
  std::vector<uint64_t>& dropped_reads = s.dropped_reads;
  dropped_reads.clear();
  auto drop_read = [&](const Operand& op) {
    if (const Value* v = op.as_value(); v && v->id < top) dropped_reads.push_back(v->id);
  };
  const std::vector<char>& reachable = s.reachability.mark(function);
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    if (reachable[b]) continue;
    for (const Instruction& inst : blocks[b].instructions) {
      if (inst.result && (has_effect(inst.kind.tag()) || reads[inst.result->id] != 0)) {
        // A result that may outlive its block: the stages one by one handle it.
        clear();
        return Fused::kFolded;
      }
      ::ir::visit::for_each_operand(inst, drop_read);
    }
    if (blocks[b].terminator) ::ir::visit::for_each_operand(*blocks[b].terminator, drop_read);
  }

  // First dead-code step, unreachable blocks dropped, repeats found and
  // deleted, and the reads of a repeat already found redirected to its
  // first (keys are taken before that, from the operands as they stood).
  std::vector<uint64_t>& repeats_found = s.repeats_found;
  repeats_found.clear();
  uint64_t* const first = s.first.data();
  auto redirect = [&](Operand& op) {
    Value* v = op.as_value();
    if (!v || v->id >= top || !(flags[v->id] & kRepeat)) return;
    --reads[v->id];
    v->id = first[v->id];
    ++reads[v->id];
  };
  std::size_t out = 0;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    if (!reachable[b]) continue;
    BasicBlock& block = blocks[b];
    auto& insts = block.instructions;
    std::size_t slots_left = b == 0 ? function.params.size() : 0;
    s.repeats.start_block(insts.size());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < insts.size(); ++i) {
      Instruction& inst = insts[i];
      const std::size_t tag = inst.kind.tag();
      if (slots_left > 0 && tag == K::tag_of<K::Alloca>()) {
        --slots_left;  // a parameter slot: the code generators bind arguments to them by position
      } else if (inst.result && reads[inst.result->id] == 0 && !has_effect(tag)) {
        ::ir::visit::for_each_operand(inst, drop_read);
        continue;
      } else if (tag == K::tag_of<K::BinOp>() || tag == K::tag_of<K::ICmp>()) {
        if (std::optional<Value> earlier = s.repeats.repeat_of(inst)) {
          const uint64_t id = inst.result->id;
          flags[id] |= kRepeat;
          first[id] = earlier->id;
          repeats_found.push_back(id);
          ::ir::visit::for_each_operand(inst, drop_read);
          continue;
        }
      }
      if (!repeats_found.empty()) ::ir::visit::for_each_operand(inst, redirect);
      if (kept != i) insts[kept] = std::move(inst);
      ++kept;
    }
    insts.erase(insts.begin() + static_cast<std::ptrdiff_t>(kept), insts.end());
    if (block.terminator && !repeats_found.empty()) ::ir::visit::for_each_operand(*block.terminator, redirect);
    if (out != b) blocks[out] = std::move(block);
    ++out;
  }
  blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(out), blocks.end());

  bool any_unread = false;
  for (uint64_t id : dropped_reads) any_unread |= --reads[id] == 0;
  // A read placed before the repeat it names was passed before the repeat
  // was known.
  bool late = false;
  for (uint64_t id : repeats_found) late |= reads[id] != 0;
  if (late) {
    for (BasicBlock& block : blocks) ::ir::visit::for_each_operand(block, redirect);
  }

  // Second dead-code step: only a value whose count dropped to zero can go.
  if (any_unread) {
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      auto& insts = blocks[b].instructions;
      std::size_t slots_left = b == 0 ? function.params.size() : 0;
      std::size_t kept = 0;
      for (std::size_t i = 0; i < insts.size(); ++i) {
        Instruction& inst = insts[i];
        const std::size_t tag = inst.kind.tag();
        if (slots_left > 0 && tag == K::tag_of<K::Alloca>()) {
          --slots_left;
        } else if (inst.result && reads[inst.result->id] == 0 && !has_effect(tag)) {
          continue;
        }
        if (kept != i) insts[kept] = std::move(inst);
        ++kept;
      }
      insts.erase(insts.begin() + static_cast<std::ptrdiff_t>(kept), insts.end());
    }
  }
  clear();
  return Fused::kDone;
}

}  // namespace

common::Res<void> optimize(::ir::ir::Module& module) {
  for (::ir::ir::Function& function : module.functions) optimize_function(function);
  return {};
}

void optimize_function(::ir::ir::Function& function) {
  if (function.is_declaration || function.blocks.empty()) return;
  switch (run_fused(function, scratch())) {
    case Fused::kDone: return;
    case Fused::kUnfit: constant_propagation::run_until_fixpoint(function); [[fallthrough]];
    case Fused::kFolded: run_stages_after_folding(function); return;
  }
}

}  // namespace opt
