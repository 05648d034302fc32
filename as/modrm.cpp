/*
 * Checks a memory operand and lays out its ModRM byte, optional SIB byte and displacement. %rip
 * operands are finished first, as they have one fixed form; the others pick the shortest
 * displacement and then decide whether a SIB byte is needed. The high bits of base and index do
 * not fit in these bytes and are handed back as rex_b and rex_x for the caller's prefix.
 */
#include "as/modrm.h"

namespace as::modrm {

using types::DisplacementView;
using types::Register;
using types::RegSize;

namespace {

// Low byte first, as x86 stores it: 0x12345678 goes out as 78 56 34 12.
void put32(MemEncoding& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push(static_cast<uint8_t>(v >> (8 * i)));
}

bool fits_i32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

}  // namespace

common::Result<void, std::string> encode_memory(const types::MemOperandView& mem, uint8_t reg, MemEncoding& enc) {
  if (!mem.base) return common::err(std::string("memory operand must have a base register"));
  const types::SizedReg base = *mem.base;
  const bool has_symbol = mem.disp && mem.disp->kind == DisplacementView::Kind::Symbol;
  // Stays 0 for a symbol, so its 32-bit field goes out as zeros.
  const int64_t literal = mem.disp && !has_symbol ? mem.disp->value : 0;
  if (!fits_i32(literal))
    return common::err("displacement " + std::to_string(literal) + " does not fit in 32 bits");
  enc = MemEncoding{};
  // A larger value would spill into the mod bits above the field.
  reg &= 7;

  if (base.reg == Register::Rip) {
    if (mem.index) return common::err(std::string("an index register cannot be used with %rip"));
    // Mod 0 with r/m 101 means %rip plus 32 bits. The field follows this one byte, which is what
    // the default disp_offset of 1 says.
    enc.push(static_cast<uint8_t>(reg << 3 | 0b101));
    put32(enc, static_cast<uint32_t>(literal));
    if (has_symbol) {
      enc.has_symbol = true;
      enc.symbol = mem.disp->symbol;
    }
    return {};
  }
  // Only 64-bit general registers address memory here: a 32-bit name would
  // need an address-size prefix, anything else has no encoding.
  if (!types::is_gpr(base.reg) || base.size != RegSize::B64)
    return common::err("base register must be a 64-bit general register: " + types::to_debug(base));
  if (has_symbol)
    return common::err("symbol displacement '" + std::string(mem.disp->symbol) + "' needs %rip as base register");
  if (mem.index) {
    const types::SizedReg idx = *mem.index;
    if (!types::is_gpr(idx.reg) || idx.size != RegSize::B64)
      return common::err("index register must be a 64-bit general register: " + types::to_debug(idx));
    // Index 100 without REX.X means "no index". %r12 shares those low bits but sets REX.X, so it
    // is allowed.
    if (idx.reg == Register::Rsp) return common::err(std::string("%rsp cannot be an index register"));
  }
  uint8_t scale_bits;
  // Checked even when there is no index.
  switch (mem.scale) {
    case 1: scale_bits = 0; break;
    case 2: scale_bits = 1; break;
    case 4: scale_bits = 2; break;
    case 8: scale_bits = 3; break;
    default:
      return common::err("scale must be 1, 2, 4 or 8, got " + std::to_string(mem.scale));
  }

  const uint8_t b = types::low3(base.reg);
  enc.rex_b = types::needs_ext(base.reg);
  uint8_t mod;
  int disp_bytes;
  // Mod 0 with low bits 5 is taken by the %rip form, so %rbp and %r13 carry a zero byte instead:
  // (%rbp) with reg 0 is 45 00.
  if (literal == 0 && b != 5) {
    mod = 0, disp_bytes = 0;
  } else if (literal >= -128 && literal <= 127) {
    mod = 1, disp_bytes = 1;
  } else {
    mod = 2, disp_bytes = 4;
  }
  // An r/m of 100 announces a SIB byte, so %rsp and %r12 need one even without an index: 8(%rsp)
  // with reg 0 is 44 24 08. With an index, 16(%rax,%rcx,4) and reg 2 give 54 88 10.
  if (b == 4 || mem.index) {
    enc.push(static_cast<uint8_t>(mod << 6 | reg << 3 | 0b100));
    uint8_t x = 0b100;
    if (mem.index) {
      x = types::low3(mem.index->reg);
      enc.rex_x = types::needs_ext(mem.index->reg);
    }
    enc.push(static_cast<uint8_t>(scale_bits << 6 | x << 3 | b));
  } else {
    enc.push(static_cast<uint8_t>(mod << 6 | reg << 3 | b));
  }
  if (disp_bytes == 1) enc.push(static_cast<uint8_t>(literal));
  if (disp_bytes == 4) put32(enc, static_cast<uint32_t>(literal));
  return {};
}

}  // namespace as::modrm
