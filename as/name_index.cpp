/*
 * Maps names to small numbers through a hash table whose slots hold a number and some hash bits,
 * while the text lies in arenas and is reached by number. A new name is copied into the young
 * arena and slotted; aging later either drops it, freeing its number, or settles its text in the
 * old arena before the young one is cleared. The slot count stays a power of two, so a mask picks
 * the home slot, and the table at most half full, so that every probe meets a free slot.
 */
#include "as/name_index.h"

#include <algorithm>
#include <cstring>

namespace as::name_index {

NameIndex::NameIndex(size_t expected) {
  // Doubling from 64 keeps a power of two: 100 expected names get 256 slots.
  size_t n = 64;
  while (n < 2 * expected) n *= 2;
  slots_.assign(n, 0);
}

void NameIndex::reserve(size_t expected) {
  size_t n = slots_.size();
  while (n < 2 * expected) n *= 2;
  if (n != slots_.size()) grow(n);
}

uint32_t NameIndex::find(std::string_view name) const {
  const size_t mask = slots_.size() - 1;
  const auto h = static_cast<uint32_t>(common::hash::bytes(name));
  for (size_t i = h & mask;; i = (i + 1) & mask) {
    const uint32_t v = slots_[i];
    if (v == 0) return kNone;
    // The hash bits only screen out most strangers cheaply; comparing the text decides.
    if (slot::may_hold(v, h) && this->name(slot::number(v)) == name) return slot::number(v);
  }
}

// The room left in the previous block is given up. A name longer than kBlock gets a block of its
// own size, so the first block's size must be remembered for clear().
void NameIndex::Arena::add_block(size_t bytes) {
  const size_t size = std::max(kBlock, bytes);
  blocks_.emplace_back(new char[size]);
  if (blocks_.size() == 1) first_size_ = size;
  free_ = blocks_.back().get();
  room_ = size;
}

void NameIndex::Arena::clear() {
  if (blocks_.empty()) return;
  blocks_.resize(1);
  free_ = blocks_[0].get();
  room_ = first_size_;
}

size_t NameIndex::stored_size(const char* p) {
  const auto* u = reinterpret_cast<const uint8_t*>(p);
  if (*u < 0x80) return size_t{1} + *u;
  const std::string_view name = long_name(u);
  return static_cast<size_t>(name.data() - p) + name.size();
}

// The caller must have found the name absent, since no duplicate is looked for here.
uint32_t NameIndex::add(std::string_view name, uint32_t hash) {
  uint8_t length[10];
  size_t length_bytes = 1;
  length[0] = static_cast<uint8_t>(name.size());
  if (name.size() >= 0x80) {
    length_bytes = 0;
    // Seven bits a byte, lowest first: a length of 300 is stored as AC 02. Ten bytes are enough
    // for 64 bits.
    for (uint64_t n = name.size();; n >>= 7) {
      length[length_bytes++] = static_cast<uint8_t>((n & 0x7F) | (n >= 0x80 ? 0x80 : 0));
      if (n < 0x80) break;
    }
  }
  char* p = young_.take(length_bytes + name.size());
  if (length_bytes == 1) *p = static_cast<char>(length[0]);
  else std::memcpy(p, length, length_bytes);
  if (!name.empty()) std::memcpy(p + length_bytes, name.data(), name.size());
  uint32_t id;
  if (free_ids_.empty()) {
    id = static_cast<uint32_t>(starts_.size());
    starts_.push_back(p);
    hashes_.push_back(hash);
  } else {
    id = free_ids_.back();
    free_ids_.pop_back();
    starts_[id] = p;
    hashes_[id] = hash;
  }
  recent_.push_back(id);
  ++live_;
  // With 64 slots the 33rd name brings 128. Its start and hash must already be stored, as grow()
  // slots names from those lists.
  if (2 * live_ > slots_.size()) {
    grow(slots_.size() * 2);  // re-slots every name, the new one included
  } else {
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = slot::make(id, hash);
  }
  return id;
}

// `id` must be a live number, or the search for its slot would not end.
void NameIndex::drop(uint32_t id) {
  const size_t mask = slots_.size() - 1;
  size_t i = hashes_[id] & mask;
  const uint32_t mine = slot::make(id, hashes_[id]);
  while (slots_[i] != mine) i = (i + 1) & mask;
  // Linear probing without tombstones: a later name of the run whose home
  // slot does not lie cyclically after the hole, up to itself, moves into it.
  for (size_t j = (i + 1) & mask; slots_[j] != 0; j = (j + 1) & mask) {
    const size_t home = hashes_[slot::number(slots_[j])] & mask;
    // With the hole at 5 and a name at 7, home 6 stays, but home 5 moves to the hole, where a
    // probe would otherwise stop short. The second form covers runs that wrap past the last slot.
    const bool between = i <= j ? (i < home && home <= j) : (i < home || home <= j);
    if (between) continue;
    slots_[i] = slots_[j];
    i = j;
  }
  slots_[i] = 0;
  // The null start makes grow() pass over this number until it is reused.
  starts_[id] = nullptr;
  free_ids_.push_back(id);
  --live_;
}

// Only the text moves; number, hash and slot stay as they are. It must run before the young arena
// is cleared.
void NameIndex::settle(uint32_t id) {
  const char* from = starts_[id];
  const size_t n = stored_size(from);
  char* to = old_.take(n);
  std::memcpy(to, from, n);
  starts_[id] = to;
}

std::string_view NameIndex::long_name(const uint8_t* p) {
  uint64_t n = 0;
  for (unsigned shift = 0;; shift += 7) {
    const uint8_t b = *p++;
    n |= uint64_t{b & 0x7Fu} << shift;
    if (b < 0x80) break;
  }
  return std::string_view(reinterpret_cast<const char*>(p), n);
}

// `slots` must be a power of two and leave free slots. Names are known to be distinct, so each
// takes the first free slot without comparing text.
void NameIndex::grow(size_t slots) {
  // The old slots go first: every name is slotted again from its hash.
  slots_ = std::vector<uint32_t>();
  slots_.assign(slots, 0);
  const size_t mask = slots_.size() - 1;
  for (size_t id = 0; id < starts_.size(); ++id) {
    if (starts_[id] == nullptr) continue;
    size_t i = hashes_[id] & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = slot::make(static_cast<uint32_t>(id), hashes_[id]);
  }
}

}  // namespace as::name_index
