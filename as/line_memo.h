// The bytes of instruction lines seen before, for the three assemblers. The
// code generators write the same few hundred lines over and over (a load
// from a slot, a store to it, a move between the scratch registers); a short
// line that the encoder turned into bytes without a relocation or a label
// gives the same bytes wherever it stands, so the second time it is found by
// its own text, without reading it again.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace as::line_memo {

class LineMemo {
 public:
  // Bytes a lookup may read from the start of a line, whatever its length.
  static constexpr size_t kWindow = 32;
  // Bytes a hit writes: a remembered line encodes to at most this many.
  static constexpr size_t kMaxBytes = 16;

  // The length of the line at `p` with its "\n" when its bytes are known:
  // they go to `out` (kMaxBytes are written) and their count to `size`.
  // Otherwise 0. kWindow bytes at `p` may be read.
  size_t find(const char* p, uint8_t* out, uint8_t& size) const {
    if (entries_.empty()) return 0;
    uint64_t k[4];
    const size_t len = key(p, k);
    if (len == 0) return 0;
    const Entry& e = entries_[slot(k)];
    if (e.key[0] != k[0] || e.key[1] != k[1] || e.key[2] != k[2] || e.key[3] != k[3]) return 0;
    std::memcpy(out, e.bytes, kMaxBytes);
    size = e.size;
    return len;
  }
  // Keeps the bytes of the line at `p` (kWindow bytes may be read), when it
  // is one that `find` can find.
  void remember(const char* p, const uint8_t* bytes, uint8_t size) {
    uint64_t k[4];
    if (key(p, k) == 0) return;
    if (entries_.empty()) entries_.resize(size_t{1} << kBits);
    Entry& e = entries_[slot(k)];
    std::memcpy(e.key, k, sizeof k);
    std::memcpy(e.bytes, bytes, size);
    e.size = size;
  }

 private:
  // A line of up to 32 bytes with its "\n", the bytes past it cleared.
  struct alignas(64) Entry {
    uint64_t key[4] = {};
    uint8_t bytes[kMaxBytes] = {};
    uint8_t size = 0;
  };
  static constexpr unsigned kBits = 14;

  static uint64_t word(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }
  // Marks the "\n" bytes of `w` (the lowest mark is exact: a false one
  // only ever follows a true one).
  static uint64_t newlines(uint64_t w) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    const uint64_t x = w ^ (kOnes * '\n');
    return (x - kOnes) & ~x & (kOnes << 7);
  }
  // The bytes up to and with the first marked one.
  static uint64_t through(uint64_t m) { return ((m & (0 - m)) << 1) - 1; }
  static size_t at(uint64_t m) { return (static_cast<size_t>(std::countr_zero(m)) >> 3) + 1; }

  // The line at `p` in four words, its "\n" included and the bytes past it
  // cleared, and its length; 0 for a line that is not an instruction line
  // of the code generator's form (a tab first) or is longer than 32 bytes.
  static size_t key(const char* p, uint64_t (&k)[4]) {
    if constexpr (std::endian::native != std::endian::little) return 0;
    if (*p != '\t') return 0;
    k[0] = word(p);
    k[1] = word(p + 8);
    k[2] = k[3] = 0;
    if (const uint64_t m = newlines(k[0]); m != 0) {
      k[0] &= through(m);
      k[1] = 0;
      return at(m);
    }
    if (const uint64_t m = newlines(k[1]); m != 0) {
      k[1] &= through(m);
      return 8 + at(m);
    }
    k[2] = word(p + 16);
    if (const uint64_t m = newlines(k[2]); m != 0) {
      k[2] &= through(m);
      return 16 + at(m);
    }
    k[3] = word(p + 24);
    const uint64_t m = newlines(k[3]);
    if (m == 0) return 0;
    k[3] &= through(m);
    return 24 + at(m);
  }
  static size_t slot(const uint64_t (&k)[4]) {
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15ULL;
    const uint64_t h = (((k[0] ^ (k[1] * kMul)) * kMul) ^ k[2] ^ (k[3] << 1)) * kMul;
    return static_cast<size_t>(h >> (64 - kBits));
  }

  std::vector<Entry> entries_;  // 2^kBits of them once the first line is kept
};

}  // namespace as::line_memo
