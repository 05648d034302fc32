// A fixed set of short names (registers, mnemonics) found with one hash
// probe and no string comparison: a name of at most 16 bytes is packed into
// two words, which are the key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/hash.h"

namespace as::name_table {

template <typename V, size_t Slots>
class NameTable {
  static_assert((Slots & (Slots - 1)) == 0, "slot count must be a power of two");

 public:
  static constexpr size_t kMaxName = 16;

  // Names must be distinct, non-empty and at most kMaxName bytes; the table
  // must keep at least one slot free.
  void add(std::string_view name, V value) {
    Key k = pack(name);
    size_t i = slot_of(k);
    while (slots_[i].len != 0) i = (i + 1) & (Slots - 1);
    slots_[i] = Slot{k.lo, k.hi, k.len, value};
  }

  const V* find(std::string_view name) const {
    if (name.empty() || name.size() > kMaxName) return nullptr;
    Key k = pack(name);
    for (size_t i = slot_of(k);; i = (i + 1) & (Slots - 1)) {
      const Slot& s = slots_[i];
      if (s.len == 0) return nullptr;
      if (s.lo == k.lo && s.hi == k.hi && s.len == k.len) return &s.value;
    }
  }

 private:
  struct Key {
    uint64_t lo, hi;
    uint8_t len;
  };
  struct Slot {
    uint64_t lo = 0, hi = 0;
    uint8_t len = 0;  // 0: free
    V value{};
  };

  // Little-endian byte order, so a name packs the same on every host. Two
  // loads that may overlap cover 4 to 8 bytes; the overlap holds the same
  // bytes in both, so or-ing them is exact.
  static uint32_t load32(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  static uint64_t pack_upto8(const char* p, size_t n) {
    if (n >= 4) return uint64_t{load32(p)} | uint64_t{load32(p + n - 4)} << (8 * (n - 4));
    if (n == 0) return 0;
    const auto b = [p](size_t i) { return uint64_t{static_cast<uint8_t>(p[i])} << (8 * i); };
    return b(0) | b(n / 2) | b(n - 1);
  }
  static Key pack(std::string_view name) {
    const size_t n = name.size();
    if (n <= 8) return Key{pack_upto8(name.data(), n), 0, static_cast<uint8_t>(n)};
    uint64_t lo;
    std::memcpy(&lo, name.data(), 8);
    return Key{lo, pack_upto8(name.data() + 8, n - 8), static_cast<uint8_t>(n)};
  }
  static size_t slot_of(const Key& k) {
    return static_cast<size_t>(common::hash::mix(common::hash::combine(k.lo ^ k.len, k.hi))) & (Slots - 1);
  }

  std::array<Slot, Slots> slots_{};
};

}  // namespace as::name_table
