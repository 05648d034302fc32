// ModRM/SIB/displacement bytes of an x86-64 memory operand.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "as/x86_64/types.h"
#include "common/result.h"

namespace as::x86_64::modrm {

struct MemEncoding {
  uint8_t bytes[6] = {};           // ModRM, [SIB], displacement
  uint8_t size = 0;                // bytes used
  size_t disp_offset = 1;          // where the 4-byte field of a symbol sits
  bool has_symbol = false;         // a RIP-relative symbol to relocate:
  std::string_view symbol;         // its name, a view into the operand
  bool rex_b = false;
  bool rex_x = false;
};

// `reg` is the three-bit ModRM reg field (a register number or an opcode
// digit). Rejects forms that have no faithful encoding: no base, a base or
// index that is not a 64-bit general register, %rsp as index, a scale other
// than 1/2/4/8, an index with %rip, a symbol with a base other than %rip and
// a literal displacement beyond 32 bits.
// The encoding is written into `out`, which must be freshly made: only the
// fields that differ from their defaults are set.
common::Result<void, std::string> encode_memory(const types::MemOperandView& mem, uint8_t reg, MemEncoding& out);

// The code generator's usual operand, "(%reg)" or "disp(%reg)" with a 64-bit
// general base and no index, encoded inline with the bytes `encode_memory`
// gives it. Returns false, leaving `out` untouched, for any other operand.
inline bool encode_plain_memory(const types::MemOperandView& mem, uint8_t reg, MemEncoding& out) {
  if (!mem.base || mem.index || mem.scale != 1) return false;
  const types::SizedReg base = *mem.base;
  if (!types::is_gpr(base.reg) || base.size != types::RegSize::B64) return false;
  int64_t literal = 0;
  if (mem.disp) {
    if (mem.disp->kind != types::DisplacementView::Kind::Literal) return false;
    literal = mem.disp->value;
    if (literal < INT32_MIN || literal > INT32_MAX) return false;
  }
  const uint8_t b = types::low3(base.reg);
  const uint8_t rm = static_cast<uint8_t>((reg & 7) << 3 | b);
  uint8_t* p = out.bytes;
  // rsp and r12 as base need a SIB byte (index none, scale bits 0).
  const uint8_t sib_len = b == 4 ? 1 : 0;
  if (literal == 0 && b != 5) {
    p[0] = rm;
    out.size = 1;
  } else if (literal >= -128 && literal <= 127) {
    p[0] = static_cast<uint8_t>(0x40 | rm);
    p[1 + sib_len] = static_cast<uint8_t>(literal);
    out.size = 2;
  } else {
    const auto v = static_cast<uint32_t>(literal);
    p[0] = static_cast<uint8_t>(0x80 | rm);
    p[1 + sib_len] = static_cast<uint8_t>(v);
    p[2 + sib_len] = static_cast<uint8_t>(v >> 8);
    p[3 + sib_len] = static_cast<uint8_t>(v >> 16);
    p[4 + sib_len] = static_cast<uint8_t>(v >> 24);
    out.size = 5;
  }
  if (sib_len) p[1] = 0x24;  // SIB: scale 1, no index, base rsp/r12
  out.size = static_cast<uint8_t>(out.size + sib_len);
  out.rex_b = types::needs_ext(base.reg);
  return true;
}

}  // namespace as::x86_64::modrm
