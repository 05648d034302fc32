// Function analyses shared by the passes: which values are read, which
// blocks can run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ir/ir.h"

namespace opt::analysis {

namespace ir = ::ir::ir;

using ValueSet = std::unordered_set<ir::Value, ir::ValueHash>;
using BlockSet = std::unordered_set<std::size_t>;

// Every value that stands as an operand anywhere in the function,
// unreachable blocks included.
ValueSet used_values(const ir::Function& function);

// How many operand positions name each value: a count per number below a
// bound fixed up front (value numbers are dense within a function), a hash
// map beyond it. The counts are added as numbers come, so a generous bound
// costs nothing. Taking readers away as instructions go tells a pass when a
// value has lost its last one.
class UseCounts {
 public:
  explicit UseCounts(std::size_t bound) : limit_(bound) {}
  void add(uint64_t id) {
    if (id < dense_.size()) ++dense_[id];
    else add_beyond(id);
  }
  // Whether anything reads the value.
  bool test(uint64_t id) const {
    if (id < limit_) return id < dense_.size() && dense_[id] != 0;
    return !sparse_.empty() && sparse_.count(id) != 0;
  }
  // One reader of a counted value fewer; true when it was the last.
  bool release(uint64_t id) {
    if (id < dense_.size()) return dense_[id] != 0 && --dense_[id] == 0;
    return release_beyond(id);
  }

 private:
  void add_beyond(uint64_t id);
  bool release_beyond(uint64_t id);

  std::vector<uint32_t> dense_;
  std::unordered_map<uint64_t, uint32_t> sparse_;
  std::size_t limit_;
};

// Indices of the blocks reachable from block 0 (which must exist). A label
// borne by two blocks means the later one; a label no block bears leads
// nowhere. Branch conditions are never evaluated.
BlockSet reachable_blocks(const ir::Function& function);
// The same as one flag per block (1: reachable); empty for a function
// without blocks.
std::vector<char> reachable_mask(const ir::Function& function);

// reachable_mask with its storage (the flags, the label table, the work
// stack) kept from one function to the next.
class Reachability {
 public:
  // One flag per block of `function` (1: reachable), valid until the next call.
  const std::vector<char>& mark(const ir::Function& function);

 private:
  std::vector<char> reachable_;
  std::vector<uint32_t> slots_;
  std::vector<std::size_t> stack_;
};

}  // namespace opt::analysis
