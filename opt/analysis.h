// Function analyses shared by the passes: which values are read, which
// blocks can run.
#pragma once

#include <cstddef>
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
  std::vector<std::size_t> slots_;
  std::vector<std::size_t> stack_;
};

}  // namespace opt::analysis
