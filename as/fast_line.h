// The code generator's commonest instruction lines, encoded straight from
// their bytes. Two-operand moves, ALU operations, loads of addresses and
// scalar moves between registers, "disp(%reg)" memory and "$imm" make up
// most of what the assembler reads; they need no relocation, no label and
// no general operand record, so they are read and encoded in one pass here.
#pragma once

#include <cstdint>
#include <string_view>

namespace as::fast_line {

// The longest instruction a fast line can give (REX.W B8+r imm64 is 10).
constexpr size_t kMaxBytes = 16;

// Encodes `line` (one line without its "\n") into `out` and returns the
// byte count, which is exactly what the general reader and encoder give
// for it. Returns 0, writing nothing that counts, for any line the fast
// path does not take (other shapes, other mnemonics, anything the general
// path would reject or relocate); the line then goes the general way.
// `terminated`: the byte just past `line` may be read, and it is "\n" or
// "\r" (as `parser::LineReader::terminated` tells of the line it returned).
size_t encode(std::string_view line, bool terminated, uint8_t (&out)[kMaxBytes]);

}  // namespace as::fast_line
