// The code generator's commonest lines, read and encoded straight from
// their bytes. Two-operand moves, ALU operations, loads of addresses and
// scalar moves between registers, "disp(%reg)" memory and "$imm" make up
// most of what the assembler reads; jumps and calls to a name and label
// definitions most of the rest. None of them needs the general operand
// record, so they are read and encoded in one pass here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace as::fast_line {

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
  size_t read(const char* p, uint8_t* out, Line& line);

 private:
  // A line of up to 32 bytes with its "\n", the bytes past it cleared.
  struct alignas(64) Entry {
    uint64_t key[4];
    uint8_t bytes[kMaxBytes];
    uint8_t size;
  };
  static constexpr unsigned kBits = 12;
  std::vector<Entry> entries_;  // 2^kBits of them once the first line is read
};

// The bytes of one instruction line (without its "\n") that `read` takes
// as Code, or 0. `terminated`: the line's "\n" follows it in memory (as
// `parser::LineReader::terminated` tells); it changes nothing here.
size_t encode(std::string_view line, bool terminated, uint8_t (&out)[kMaxBytes]);

}  // namespace as::fast_line
