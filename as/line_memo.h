// The bytes of instruction lines seen before, for the three assemblers. The
// code generators write the same few hundred lines over and over (a load
// from a slot, a store to it, a move between the scratch registers); a short
// line that the encoder turned into bytes without a relocation or a label
// gives the same bytes wherever it stands, so the second time it is found by
// its own text, without reading it again.
#pragma once

#include <array>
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

  LineMemo() : sets_(size_t{1} << kBits) {}

  // Whether the bytes of the line at `p` are known: they go to `out`
  // (kMaxBytes are written), their count to `size` and the length of the
  // line with its "\n" to `len`. kWindow bytes at `p` may be read.
  //
  // A lookup does not look for the end of the line: its first 24 bytes
  // choose a set, and an entry there, which knows its own length, matches
  // when the text holds its line, "\n" included.
  bool find(const char* p, uint8_t* out, uint8_t& size, size_t& len) const {
    if constexpr (std::endian::native != std::endian::little) return false;
    const uint64_t w[4] = {word(p), word(p + 8), word(p + 16), word(p + 24)};
    const Set& set = sets_[set_of(w)];
    const Entry* e = &set.way[0];
    if (!holds(*e, w)) {
      e = &set.way[1];
      if (!holds(*e, w)) return false;
    }
    std::memcpy(out, e->bytes, kMaxBytes);
    size = e->size;
    len = e->len;
    return true;
  }
  // Keeps the bytes of the line at `p` (kWindow bytes may be read), when it
  // is one that `find` can find.
  void remember(const char* p, const uint8_t* bytes, uint8_t size) {
    if constexpr (std::endian::native != std::endian::little) return;
    Entry fresh;
    const size_t len = key(p, fresh.key);
    if (len == 0) return;
    std::memcpy(fresh.bytes, bytes, size);
    fresh.size = size;
    fresh.len = static_cast<uint8_t>(len);
    // The newest line of a set comes first; the one it displaces stays as
    // second, so two lines that share their first 24 bytes both stay.
    const uint64_t w[4] = {word(p), word(p + 8), word(p + 16), 0};
    Set& set = sets_[set_of(w)];
    set.way[1] = set.way[0];
    set.way[0] = fresh;
  }

 private:
  // A line of up to 32 bytes with its "\n", the bytes past it cleared. An
  // empty entry (length 0) keeps none of the text, and the 1 in its key
  // makes it match none.
  struct alignas(64) Entry {
    uint64_t key[4] = {1, 0, 0, 0};
    uint8_t bytes[kMaxBytes] = {};
    uint8_t size = 0;
    uint8_t len = 0;
  };
  struct Set {
    Entry way[2];
  };
  static constexpr unsigned kBits = 13;

  // Per line length: the bytes of each word that belong to the line.
  static constexpr std::array<std::array<uint64_t, 4>, kWindow + 1> kKeep = [] {
    std::array<std::array<uint64_t, 4>, kWindow + 1> t{};
    for (size_t len = 0; len <= kWindow; ++len)
      for (size_t i = 0; i < len; ++i) t[len][i / 8] |= uint64_t{0xFF} << (8 * (i % 8));
    return t;
  }();

  static uint64_t word(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }
  // Whether the text in `w` starts with the line of `e`.
  static bool holds(const Entry& e, const uint64_t (&w)[4]) {
    const std::array<uint64_t, 4>& m = kKeep[e.len];
    return (((w[0] & m[0]) ^ e.key[0]) | ((w[1] & m[1]) ^ e.key[1]) | ((w[2] & m[2]) ^ e.key[2]) |
            ((w[3] & m[3]) ^ e.key[3])) == 0;
  }
  // Marks the "\n" bytes of `w` (the lowest mark is exact: a false one
  // only ever follows a true one).
  static uint64_t newlines(uint64_t w) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    const uint64_t x = w ^ (kOnes * '\n');
    return (x - kOnes) & ~x & (kOnes << 7);
  }

  // The line at `p` in four words, its "\n" included and the bytes past it
  // cleared, and its length; 0 for a line that is not an instruction line
  // of the code generator's form (a tab first) or is longer than 32 bytes.
  static size_t key(const char* p, uint64_t (&k)[4]) {
    if (*p != '\t') return 0;
    for (size_t i = 0; i < 4; ++i) {
      const uint64_t m = newlines(word(p + 8 * i));
      if (m == 0) continue;
      const size_t len = 8 * i + (static_cast<size_t>(std::countr_zero(m)) >> 3) + 1;
      for (size_t j = 0; j < 4; ++j) k[j] = word(p + 8 * j) & kKeep[len][j];
      return len;
    }
    return 0;
  }
  // The set of the text in `w`, by its first 24 bytes: lines that differ
  // only in a slot offset near their end stay apart. A shorter line takes
  // in the start of the next one, nearly always the same few bytes.
  static size_t set_of(const uint64_t (&w)[4]) {
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15ULL;
    return static_cast<size_t>(((((w[0] ^ (w[1] * kMul)) * kMul) ^ w[2]) * kMul) >> (64 - kBits));
  }

  std::vector<Set> sets_;  // 2^kBits of them
};

}  // namespace as::line_memo
