// Names met in one assembler run (labels, branch and relocation targets),
// each numbered once, in the order first met: later steps carry the number
// instead of hashing the name again. The index keeps its own copy of each
// name, once, in one buffer: the text a name came from may be gone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "as/block_list.h"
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

  // Valid as long as the index.
  std::string_view name(uint32_t id) const {
    const auto* p = reinterpret_cast<const uint8_t*>(starts_[id]);
    if (*p >= 0x80) return long_name(p);
    return std::string_view(reinterpret_cast<const char*>(p + 1), *p);
  }
  size_t size() const { return starts_.size(); }
  // Room for about `expected` names before the next growth of the slots.
  void reserve(size_t expected);
  // Forgets the names numbered `from` and on but those of `kept` (rising
  // numbers, each at least `from`), which are numbered `from`, `from` + 1,
  // ... in their order. Their room goes back for the next names.
  void keep_from(uint32_t from, const std::vector<uint32_t>& kept);

 private:
  uint32_t add(std::string_view name, uint32_t hash);
  void grow(size_t slots);
  // Frees the slot of name `id`, moving up the names after it in its run.
  void unslot(uint32_t id);
  static std::string_view long_name(const uint8_t* p);

  // The names, each whole in one block of `kBlock` bytes or a block of its
  // own, after its length (7 bits a byte, the first ones lowest, a set top
  // bit for more): nothing is moved as names are added. Name `id` is at
  // starts_[id]. The lists are kept in blocks too: they grow with the
  // names, without room to spare.
  static constexpr size_t kBlock = size_t{64} << 10;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<size_t> block_sizes_;
  size_t room_ = 0;  // in the last block
  char* free_ = nullptr;
  block_list::BlockList<const char*> starts_;
  // The low half of each name's hash (as much as picks a slot), so that
  // growing the slots reads no name again.
  block_list::BlockList<uint32_t> hashes_;
  // Open addressing, at most half full: a slot holds a number + 1 (0: free).
  std::vector<uint32_t> slots_;
};

}  // namespace as::name_index
