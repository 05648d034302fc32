#include "opt/analysis.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ir/visit.h"

namespace opt::analysis {

using namespace ::ir::ir;

ValueSet used_values(const Function& function) {
  ValueSet used;
  for (const BasicBlock& block : function.blocks) {
    ::ir::visit::for_each_operand(block, [&](const Operand& op) {
      if (const Value* v = op.as_value()) used.insert(*v);
    });
  }
  return used;
}

namespace {

// FNV-1a: labels are short, and this needs no allocation.
uint64_t label_hash(std::string_view s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Block label to block index, open addressing over one vector; a label
// borne by several blocks maps to the last of them.
class LabelIndex {
 public:
  explicit LabelIndex(const Function& function) : blocks_(function.blocks) {
    std::size_t cap = 8;
    while (cap < 2 * blocks_.size()) cap *= 2;
    mask_ = cap - 1;
    slots_.assign(cap, kEmpty);
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
      std::size_t s = label_hash(blocks_[i].label) & mask_;
      while (slots_[s] != kEmpty && blocks_[slots_[s]].label != blocks_[i].label) s = (s + 1) & mask_;
      slots_[s] = i;
    }
  }
  // The index of the block bearing `label`, or kEmpty.
  std::size_t find(std::string_view label) const {
    std::size_t s = label_hash(label) & mask_;
    while (slots_[s] != kEmpty) {
      if (blocks_[slots_[s]].label == label) return slots_[s];
      s = (s + 1) & mask_;
    }
    return kEmpty;
  }
  static constexpr std::size_t kEmpty = SIZE_MAX;

 private:
  const std::vector<BasicBlock>& blocks_;
  std::vector<std::size_t> slots_;
  std::size_t mask_ = 0;
};

}  // namespace

std::vector<char> reachable_mask(const Function& function) {
  const std::size_t n = function.blocks.size();
  std::vector<char> reachable(n, 0);
  if (n == 0) return reachable;
  LabelIndex index(function);
  std::vector<std::size_t> stack{0};
  auto push_label = [&](const std::string& label) {
    std::size_t i = index.find(label);
    if (i != LabelIndex::kEmpty) stack.push_back(i);
  };
  while (!stack.empty()) {
    std::size_t i = stack.back();
    stack.pop_back();
    if (reachable[i]) continue;
    reachable[i] = 1;
    const auto& term = function.blocks[i].terminator;
    if (!term) continue;
    if (const auto* br = term->as<Terminator::Br>()) {
      push_label(br->target);
    } else if (const auto* cbr = term->as<Terminator::CondBr>()) {
      push_label(cbr->then_label);
      push_label(cbr->else_label);
    }
  }
  return reachable;
}

BlockSet reachable_blocks(const Function& function) {
  std::vector<char> mask = reachable_mask(function);
  BlockSet reachable;
  for (std::size_t i = 0; i < mask.size(); ++i)
    if (mask[i]) reachable.insert(i);
  return reachable;
}

}  // namespace opt::analysis
