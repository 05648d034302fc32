#include "as/name_index.h"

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
  chars_.append(name);
  ends_.push_back(chars_.size());
  hashes_.push_back(hash);
  if (2 * ends_.size() > slots_.size()) {
    grow(slots_.size() * 2);  // re-slots every name, the new one included
  } else {
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = static_cast<uint32_t>(ends_.size());
  }
  return static_cast<uint32_t>(ends_.size() - 1);
}

void NameIndex::grow(size_t slots) {
  slots_.assign(slots, 0);
  const size_t mask = slots_.size() - 1;
  for (size_t id = 0; id < ends_.size(); ++id) {
    size_t i = hashes_[id] & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = static_cast<uint32_t>(id + 1);
  }
}

}  // namespace as::name_index
