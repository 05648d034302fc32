#include "as/name_index.h"

namespace as::name_index {

NameIndex::NameIndex(size_t expected) {
  size_t n = 64;
  while (n < 2 * expected) n *= 2;
  slots_.assign(n, 0);
}

uint32_t NameIndex::find(std::string_view name) const {
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash_name(name) & mask;; i = (i + 1) & mask) {
    const uint32_t v = slots_[i];
    if (v == 0) return kNone;
    if (names_[v - 1] == name) return v - 1;
  }
}

uint32_t NameIndex::add(std::string_view name, uint64_t hash) {
  names_.push_back(name);
  if (2 * names_.size() > slots_.size()) {
    grow();  // re-slots every name, the new one included
  } else {
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = static_cast<uint32_t>(names_.size());
  }
  return static_cast<uint32_t>(names_.size() - 1);
}

void NameIndex::grow() {
  slots_.assign(slots_.size() * 2, 0);
  const size_t mask = slots_.size() - 1;
  for (size_t id = 0; id < names_.size(); ++id) {
    size_t i = hash_name(names_[id]) & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = static_cast<uint32_t>(id + 1);
  }
}

}  // namespace as::name_index
