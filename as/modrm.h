// ModRM/SIB/displacement bytes of an x86-64 memory operand.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "as/types.h"
#include "common/result.h"

namespace as::modrm {

struct MemEncoding {
  uint8_t bytes[6] = {};           // ModRM, [SIB], displacement
  uint8_t size = 0;                // bytes used
  size_t disp_offset = 1;          // where the 4-byte field of a symbol sits
  bool has_symbol = false;         // a RIP-relative symbol to relocate:
  std::string_view symbol;         // its name, a view into the operand
  bool rex_b = false;
  bool rex_x = false;

  void push(uint8_t b) { bytes[size++] = b; }
};

// `reg` is the three-bit ModRM reg field (a register number or an opcode
// digit). Rejects forms that have no faithful encoding: no base, a base or
// index that is not a 64-bit general register, %rsp as index, a scale other
// than 1/2/4/8, an index with %rip, a symbol with a base other than %rip and
// a literal displacement beyond 32 bits.
// The encoding is written to `out` (filled in place: it is made once per
// memory operand).
common::Result<void, std::string> encode_memory(const types::MemOperandView& mem, uint8_t reg, MemEncoding& out);

}  // namespace as::modrm
