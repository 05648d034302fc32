/*
 * Answers which values a function reads and which of its blocks can run. Operand counts live in a
 * vector for small value numbers and in a hash map for the rest; the two functions here are the
 * slow paths behind the inline add and release. Reachability first indexes the blocks by label,
 * then walks the branches from block 0 with an explicit stack. The set and mask forms are both
 * derived from that one walk.
 */
#include "opt/analysis.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/hash.h"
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

void UseCounts::add_beyond(uint64_t id) {
  if (id < limit_) {
    // Grown in few steps: a function's numbers mostly run to the hundreds.
    const std::size_t want = std::max<std::size_t>({id + 1, 2 * dense_.size(), 256});
    // With a limit of 1000, a first id of 5 gives 256 counters, id 300 then gives 512, and id 600
    // asks for 1024 but gets 1000. The cap still covers `id`, which is below the limit, and keeps
    // larger numbers in the map.
    dense_.resize(std::min<std::size_t>(limit_, want), 0);
    ++dense_[id];
  } else {
    ++sparse_[id];
  }
}

bool UseCounts::release_beyond(uint64_t id) {
  if (id < limit_) return false;  // never added
  auto it = sparse_.find(id);
  if (it == sparse_.end()) return false;
  if (--it->second != 0) return false;
  // The entry must go once its count is zero, since test() takes mere presence in the map as a
  // use.
  sparse_.erase(it);
  return true;
}

namespace {

constexpr std::size_t kEmpty = SIZE_MAX;

namespace slot = common::hash::slot;

// Block label to block index, open addressing over `slots` (a slot holds the
// index and bits of its label's hash: common::hash::slot); a label borne by
// several blocks maps to the last of them.
void index_labels(const BlockList& blocks, std::vector<uint32_t>& slots, std::size_t& mask) {
  // A power of two, so that masking can replace the modulo, and at least twice the block count, so
  // that every probe meets a free slot and ends. Five blocks get 16 slots and a mask of 15.
  std::size_t cap = 8;
  while (cap < 2 * blocks.size()) cap *= 2;
  mask = cap - 1;
  slots.assign(cap, 0);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const uint64_t h = common::hash::bytes(blocks[i].label);
    std::size_t s = h & mask;
    // Stops at a free slot (0) or at one already holding this label; overwriting the latter is
    // what lets the last block win.
    for (; slots[s] != 0; s = (s + 1) & mask)
      if (slot::may_hold(slots[s], slot::tag_of(h)) && blocks[slot::number(slots[s])].label == blocks[i].label) break;
    slots[s] = slot::make(static_cast<uint32_t>(i), slot::tag_of(h));
  }
}

// The index of the block bearing `label`, or kEmpty.
std::size_t find_label(const BlockList& blocks, const std::vector<uint32_t>& slots, std::size_t mask,
                       std::string_view label) {
  const uint64_t h = common::hash::bytes(label);
  for (std::size_t s = h & mask; slots[s] != 0; s = (s + 1) & mask)
    if (slot::may_hold(slots[s], slot::tag_of(h)) && blocks[slot::number(slots[s])].label == label)
      return slot::number(slots[s]);
  return kEmpty;
}

}  // namespace

const std::vector<char>& Reachability::mark(const Function& function) {
  const BlockList& blocks = function.blocks;
  reachable_.assign(blocks.size(), 0);
  if (blocks.empty()) return reachable_;
  std::size_t mask = 0;
  index_labels(blocks, slots_, mask);
  stack_.clear();
  stack_.reserve(2 * blocks.size() + 1);  // at most two pushes per block
  stack_.push_back(0);
  auto push_label = [&](std::string_view label) {
    std::size_t i = find_label(blocks, slots_, mask, label);
    if (i != kEmpty) stack_.push_back(i);
  };
  while (!stack_.empty()) {
    std::size_t i = stack_.back();
    stack_.pop_back();
    // A block can be pushed again before it is popped, or by a loop's back edge; expanding it only
    // once ends the walk and bounds the pushes.
    if (reachable_[i]) continue;
    reachable_[i] = 1;
    const auto& term = blocks[i].terminator;
    if (!term) continue;
    if (const auto* br = term->as<Terminator::Br>()) {
      push_label(br->target);
    } else if (const auto* cbr = term->as<Terminator::CondBr>()) {
      push_label(cbr->then_label);
      push_label(cbr->else_label);
    }
  }
  return reachable_;
}

std::vector<char> reachable_mask(const Function& function) {
  Reachability reachability;
  // Returned by value: the flags are copied out before the local object that owns them is
  // destroyed.
  return reachability.mark(function);
}

BlockSet reachable_blocks(const Function& function) {
  std::vector<char> mask = reachable_mask(function);
  BlockSet reachable;
  for (std::size_t i = 0; i < mask.size(); ++i)
    if (mask[i]) reachable.insert(i);
  return reachable;
}

}  // namespace opt::analysis
