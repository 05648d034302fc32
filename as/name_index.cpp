#include "as/name_index.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace as::name_index {

NameIndex::NameIndex(size_t expected) {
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
  for (size_t i = static_cast<uint32_t>(common::hash::bytes(name)) & mask;; i = (i + 1) & mask) {
    const uint32_t v = slots_[i];
    if (v == 0) return kNone;
    if (this->name(v - 1) == name) return v - 1;
  }
}

uint32_t NameIndex::add(std::string_view name, uint32_t hash) {
  uint8_t length[10];
  size_t length_bytes = 1;
  length[0] = static_cast<uint8_t>(name.size());
  if (name.size() >= 0x80) {
    length_bytes = 0;
    for (uint64_t n = name.size();; n >>= 7) {
      length[length_bytes++] = static_cast<uint8_t>((n & 0x7F) | (n >= 0x80 ? 0x80 : 0));
      if (n < 0x80) break;
    }
  }
  const size_t need = length_bytes + name.size();
  if (need > room_) {
    const size_t size = std::max(kBlock, need);
    blocks_.emplace_back(new char[size]);
    block_sizes_.push_back(size);
    free_ = blocks_.back().get();
    room_ = size;
  }
  starts_.push_back(free_);
  if (length_bytes == 1) *free_ = static_cast<char>(length[0]);
  else std::memcpy(free_, length, length_bytes);
  if (!name.empty()) std::memcpy(free_ + length_bytes, name.data(), name.size());
  free_ += need;
  room_ -= need;
  hashes_.push_back(hash);
  if (2 * starts_.size() > slots_.size()) {
    grow(slots_.size() * 2);  // re-slots every name, the new one included
  } else {
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = static_cast<uint32_t>(starts_.size());
  }
  return static_cast<uint32_t>(starts_.size() - 1);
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

void NameIndex::unslot(uint32_t id) {
  const size_t mask = slots_.size() - 1;
  size_t i = hashes_[id] & mask;
  while (slots_[i] != id + 1) i = (i + 1) & mask;
  // Linear probing without tombstones: a later name of the run whose home
  // slot does not lie between the hole and itself moves into the hole.
  for (size_t j = (i + 1) & mask; slots_[j] != 0; j = (j + 1) & mask) {
    const size_t home = hashes_[slots_[j] - 1] & mask;
    const bool between = i <= j ? (i < home && home <= j) : (i < home || home <= j);
    if (between) continue;
    slots_[i] = slots_[j];
    i = j;
  }
  slots_[i] = 0;
}

void NameIndex::keep_from(uint32_t from, const std::vector<uint32_t>& kept) {
  if (from >= starts_.size()) return;
  // The kept names are copied out before their room is given back.
  std::string held;
  std::vector<std::pair<size_t, uint32_t>> spans;  // end in `held`, hash
  for (uint32_t id : kept) {
    held += name(id);
    spans.emplace_back(held.size(), hashes_[id]);
  }
  for (size_t id = starts_.size(); id-- > from;) unslot(static_cast<uint32_t>(id));
  // Every name from `from` on stands at or after its start, in its block
  // or the blocks after it.
  const char* const first = starts_[from];
  while (!(first >= blocks_.back().get() && first < blocks_.back().get() + block_sizes_.back())) {
    blocks_.pop_back();
    block_sizes_.pop_back();
  }
  free_ = const_cast<char*>(first);
  room_ = block_sizes_.back() - static_cast<size_t>(free_ - blocks_.back().get());
  starts_.truncate(from);
  hashes_.truncate(from);
  size_t begin = 0;
  for (const auto& [end, hash] : spans) {
    add(std::string_view(held).substr(begin, end - begin), hash);
    begin = end;
  }
}

void NameIndex::grow(size_t slots) {
  slots_.assign(slots, 0);
  const size_t mask = slots_.size() - 1;
  for (size_t id = 0; id < starts_.size(); ++id) {
    size_t i = hashes_[id] & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = static_cast<uint32_t>(id + 1);
  }
}

}  // namespace as::name_index
