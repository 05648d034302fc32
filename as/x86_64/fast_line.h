// The code generator's commonest lines, read and encoded straight from
// their bytes. Two-operand moves, ALU operations, loads of addresses and
// scalar moves between registers, "disp(%reg)" memory and "$imm" make up
// most of what the assembler reads; jumps and calls to a name and label
// definitions most of the rest. None of them needs the general operand
// record, so they are read and encoded in one pass here.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace as::x86_64::fast_line {

// The longest instruction a fast line can give (REX.W B8+r imm64 is 10).
constexpr size_t kMaxBytes = 16;
// How far past the start of a line `read` may look. Every line it takes
// ends within it.
constexpr size_t kWindow = 128;

struct Line {
  enum class Kind : uint8_t {
    Code,    // an instruction without relocation: `size` bytes
    Branch,  // jmp/jcc/call to `name`: `size` bytes, ending in a zero 32-bit field
    Label,   // the definition of `name`
  };
  Kind kind = Kind::Code;
  uint8_t size = 0;
  std::string_view name;  // a view into the text
};

// Reads the line that starts at `p`, of which kWindow bytes may be read.
// When it is one of the shapes taken here and ends in "\n", fills `line`
// and `out` (Code and Branch bytes) and returns the line's length with its
// "\n"; what it gives is exactly what the general reader and encoder give
// for that line. Otherwise returns 0 and the line goes the general way.
// `out` needs room for kMaxBytes bytes, which may be written either way.
size_t read(const char* p, uint8_t* out, Line& line);

// `read` with a memory of the lines it encoded. The code generator writes
// the same few hundred lines over and over (a load from a slot, a store to
// it, a move between the scratch registers); a short line seen before
// gives the bytes it gave then, found by its own bytes without reading it
// again. Labels and branches are read every time.
class Memo {
 public:
  // Inline: the assembler calls it once per line, and most lines are found.
  size_t read(const char* p, uint8_t* out, Line& line) {
    if constexpr (std::endian::native != std::endian::little) return fast_line::read(p, out, line);
    if (*p != '\t' || entries_.empty()) return miss(p, out, line);
    // The line up to its "\n" in four words, the bytes past it cleared.
    uint64_t k[4] = {word(p), word(p + 8), 0, 0};
    size_t len;
    if (const uint64_t m = newlines(k[0]); m != 0) {
      k[0] &= through(m);
      k[1] = 0;
      len = at(m);
    } else if (const uint64_t m1 = newlines(k[1]); m1 != 0) {
      k[1] &= through(m1);
      len = 8 + at(m1);
    } else {
      k[2] = word(p + 16);
      if (const uint64_t m2 = newlines(k[2]); m2 != 0) {
        k[2] &= through(m2);
        len = 16 + at(m2);
      } else {
        k[3] = word(p + 24);
        const uint64_t m3 = newlines(k[3]);
        if (m3 == 0) return fast_line::read(p, out, line);
        k[3] &= through(m3);
        len = 24 + at(m3);
      }
    }
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15ULL;
    const uint64_t h = (((k[0] ^ (k[1] * kMul)) * kMul) ^ k[2] ^ (k[3] << 1)) * kMul;
    Entry& e = entries_[h >> (64 - kBits)];
    if (e.key[0] == k[0] && e.key[1] == k[1] && e.key[2] == k[2] && e.key[3] == k[3]) {
      std::memcpy(out, e.bytes, kMaxBytes);
      line.kind = Line::Kind::Code;
      line.size = e.size;
      return len;
    }
    return store(p, out, line, e, k);
  }

 private:
  // A line of up to 32 bytes with its "\n", the bytes past it cleared.
  struct alignas(64) Entry {
    uint64_t key[4];
    uint8_t bytes[kMaxBytes];
    uint8_t size;
  };
  static constexpr unsigned kBits = 12;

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

  // A line not tried yet: read it, and keep it when it is code.
  size_t miss(const char* p, uint8_t* out, Line& line);
  size_t store(const char* p, uint8_t* out, Line& line, Entry& e, const uint64_t (&k)[4]);

  std::vector<Entry> entries_;  // 2^kBits of them once the first line is read
};

// The bytes of one instruction line (without its "\n") that `read` takes
// as Code, or 0. `terminated`: the line's "\n" follows it in memory (as
// `parser::LineReader::terminated` tells); it changes nothing here.
size_t encode(std::string_view line, bool terminated, uint8_t (&out)[kMaxBytes]);

}  // namespace as::x86_64::fast_line
