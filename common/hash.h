// The hash behind the compiler's own lookup tables. It only places entries
// in a table: nothing is ever written out in hash order, so changing it
// changes speed, never output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace common::hash {

inline constexpr uint64_t kMul = 0x9E3779B97F4A7C15ULL;

// Spreads every bit of `h` over the low bits a table index is taken from.
inline uint64_t mix(uint64_t h) {
  h ^= h >> 32;
  h *= 0xBF58476D1CE4E5B9ULL;
  return h ^ (h >> 29);
}

// Adds `v` to a hash under way; finish with mix() before taking an index.
inline uint64_t combine(uint64_t h, uint64_t v) { return (h ^ v) * kMul; }

// A short string (a name, a label): eight bytes at a time, the last eight
// (or fewer, packed) read once; names that differ only in their trailing
// digits still land apart.
inline uint64_t bytes(std::string_view s) {
  const char* p = s.data();
  size_t n = s.size();
  uint64_t h = n * kMul;
  uint64_t w = 0;
  if (n >= 8) {
    for (; n > 8; p += 8, n -= 8) {
      std::memcpy(&w, p, 8);
      h = combine(h, w);
      h ^= h >> 29;
    }
    std::memcpy(&w, p + n - 8, 8);  // the last eight bytes, overlapping the loop's
  } else {
    for (size_t i = 0; i < n; ++i) w |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  }
  return mix(combine(h, w));
}

// The hasher of a table keyed by std::string that is searched by any text
// (a token's view of the source, a tree's short name) without a key string
// made for the search; pair it with std::equal_to<>.
struct Text {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return bytes(s); }
};

// A slot of an open-addressing table of entries numbered from 0: 0 when
// free, otherwise the entry's number + 1, and for numbers below 2^24 seven
// more bits of the entry's hash (the top of `tag`, 32 bits taken apart from
// those that choose the place) with a set top bit. A probe then reads an
// entry only when it likely matches, where reading each one met is a cache
// miss in a table larger than the caches. Numbers stay below 2^31.
namespace slot {
inline constexpr uint32_t kTagged = uint32_t{1} << 31;
inline constexpr unsigned kNumberBits = 24;
inline constexpr uint32_t make(uint32_t number, uint32_t tag) {
  return number + 1 < (uint32_t{1} << kNumberBits) ? kTagged | (tag >> 25) << kNumberBits | (number + 1)
                                                    : number + 1;
}
// The entry's number of a slot that is not free.
inline constexpr uint32_t number(uint32_t slot) {
  return ((slot & kTagged) != 0 ? slot & ((uint32_t{1} << kNumberBits) - 1) : slot) - 1;
}
// Whether a slot that is not free may hold an entry of `tag`.
inline constexpr bool may_hold(uint32_t slot, uint32_t tag) {
  return (slot & kTagged) == 0 || (slot >> kNumberBits & 0x7F) == tag >> 25;
}
// The tag of a 64-bit hash whose low bits choose the place: its high half,
// which no table of fewer than 2^32 slots looks at.
inline constexpr uint32_t tag_of(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }
}  // namespace slot

}  // namespace common::hash
