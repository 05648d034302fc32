// Names met in one assembler run (labels, branch and relocation targets),
// each numbered once, in the order first met: later steps carry the number
// instead of hashing the name again. The index keeps its own copy of each
// name, once, in one buffer: the text a name came from may be gone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "common/hash.h"

namespace as::name_index {

class NameIndex {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  // Room for about `expected` names before the first growth.
  explicit NameIndex(size_t expected = 0);

  // The number of `name`, numbering it (0, 1, 2, ...) when it is new.
  uint32_t intern(std::string_view name) {
    const size_t mask = slots_.size() - 1;
    const auto h = static_cast<uint32_t>(common::hash::bytes(name));
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      const uint32_t v = slots_[i];
      if (v == 0) break;
      if (this->name(v - 1) == name) return v - 1;
    }
    return add(name, h);
  }
  // The number of `name`, or kNone when it was never interned.
  uint32_t find(std::string_view name) const;

  // Valid until the next `intern` (which may move the buffer).
  std::string_view name(uint32_t id) const {
    const size_t begin = id == 0 ? 0 : ends_[id - 1];
    return std::string_view(chars_.data() + begin, ends_[id] - begin);
  }
  size_t size() const { return ends_.size(); }
  // Room for about `expected` names before the next growth of the slots.
  void reserve(size_t expected);

 private:
  uint32_t add(std::string_view name, uint32_t hash);
  void grow(size_t slots);

  // The names back to back; name `id` ends at ends_[id]. The lists are
  // kept in blocks: they grow with the names, without room to spare.
  std::string chars_;
  std::deque<size_t> ends_;
  // The low half of each name's hash (as much as picks a slot), so that
  // growing the slots reads no name again.
  std::deque<uint32_t> hashes_;
  // Open addressing, at most half full: a slot holds a number + 1 (0: free).
  std::vector<uint32_t> slots_;
};

}  // namespace as::name_index
