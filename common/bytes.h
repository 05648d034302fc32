// Eight bytes at a time: tests on a word of text loaded with memcpy.
#pragma once

#include <cstdint>

namespace common {

inline constexpr uint64_t kByteOnes = 0x0101010101010101u;
inline constexpr uint64_t kByteHighs = kByteOnes * 0x80;

// Sets the high bit of each byte of `w` equal to `c`, and maybe of bytes
// above one: with every byte of `w` below 0x80 the lowest set bit is
// exact. Callers OR in `w` itself to catch non-ASCII bytes and mask with
// kByteHighs once for all the bytes they test.
constexpr uint64_t byte_marks(uint64_t w, unsigned char c) { return (w ^ (kByteOnes * c)) - kByteOnes; }

}  // namespace common
