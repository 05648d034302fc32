// Names met in one assembler run (labels, branch and relocation targets),
// each numbered once when first met: later steps carry the number instead
// of hashing the name again. The index keeps its own copy of each name:
// the text a name came from may be gone. Names met since the last `age`
// may be forgotten there; their numbers serve later names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/block_list.h"
#include "common/hash.h"

namespace as::name_index {

namespace slot = common::hash::slot;

class NameIndex {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  // Room for about `expected` names before the first growth.
  explicit NameIndex(size_t expected = 0);

  // The number of `name`, numbering it when it is new: 0, 1, 2, ..., or
  // the number of a name forgotten.
  uint32_t intern(std::string_view name) {
    const size_t mask = slots_.size() - 1;
    const auto h = static_cast<uint32_t>(common::hash::bytes(name));
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      const uint32_t v = slots_[i];
      if (v == 0) break;
      if (slot::may_hold(v, h) && this->name(slot::number(v)) == name) return slot::number(v);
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
  // Every number given so far is below it.
  size_t size() const { return starts_.size(); }
  // Room for about `expected` names before the next growth of the slots.
  void reserve(size_t expected);
  // Forgets the names met since the last call for which `forget(number)`
  // is true (asked in the order met); the others are kept.
  template <typename F>
  void age(F&& forget) {
    for (size_t i = 0; i < recent_.size(); ++i) {
      const uint32_t id = recent_[i];
      if (forget(id)) drop(id);
      else settle(id);
    }
    recent_.clear_keep_first();
    young_.clear();
  }

 private:
  // Names after their length (7 bits a byte, the first ones lowest, a set
  // top bit for more), each whole in one block of `kBlock` bytes or a
  // block of its own: nothing is moved as names are added.
  class Arena {
   public:
    char* take(size_t bytes) {
      if (bytes > room_) add_block(bytes);
      char* p = free_;
      free_ += bytes;
      room_ -= bytes;
      return p;
    }
    // Gives back every name but keeps the first block for the next ones.
    void clear();

   private:
    void add_block(size_t bytes);
    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t first_size_ = 0;
    size_t room_ = 0;  // in the last block
    char* free_ = nullptr;
  };

  uint32_t add(std::string_view name, uint32_t hash);
  void grow(size_t slots);
  // Frees the slot and number of name `id`, moving up the names after it
  // in its run of slots.
  void drop(uint32_t id);
  // Moves name `id` among the names kept for good.
  void settle(uint32_t id);
  static std::string_view long_name(const uint8_t* p);
  static size_t stored_size(const char* p);

  static constexpr size_t kBlock = size_t{64} << 10;
  // The names met since the last `age`, and the ones it kept.
  Arena young_, old_;
  // The numbers given since the last `age`, in order; in blocks, as a
  // big function's names are many.
  common::block_list::BlockList<uint32_t> recent_;
  // Numbers of forgotten names, for the next new ones.
  std::vector<uint32_t> free_ids_;
  // Name `id` is at starts_[id]; null for a forgotten one. The lists are
  // kept in blocks: they grow with the names, without room to spare.
  common::block_list::BlockList<const char*> starts_;
  // The low half of each name's hash (as much as picks a slot), so that
  // growing the slots reads no name again.
  common::block_list::BlockList<uint32_t> hashes_;
  size_t live_ = 0;  // names known
  // Open addressing, at most half full: a slot holds a number + 1 (0: free)
  // and bits of its name's hash (common::hash::slot).
  std::vector<uint32_t> slots_;
};

}  // namespace as::name_index
