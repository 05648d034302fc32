/*
 * Turns a parsed memory operand into ModRM, optional SIB and displacement bytes, plus the REX.B
 * and REX.X bits the caller must place in its prefix. Control splits early: a %rip base gives a
 * fixed five-byte form, while a general base goes through checks on base, index and scale before a
 * byte is written. Failures return a message and leave the encoding untouched.
 */
#include "as/x86_64/modrm.h"

namespace as::x86_64::modrm {

using types::DisplacementView;
using types::Register;
using types::RegSize;

namespace {

bool fits_i32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Messages are built out of line, so the common path stays small.
[[gnu::noinline]] common::Err<std::string> no_base() {
  return common::err(std::string("memory operand must have a base register"));
}
[[gnu::noinline]] common::Err<std::string> wide_displacement(int64_t literal) {
  return common::err("displacement " + std::to_string(literal) + " does not fit in 32 bits");
}
[[gnu::noinline]] common::Err<std::string> bad_base(const types::SizedReg& base) {
  return common::err("base register must be a 64-bit general register: " + types::to_debug(base));
}
[[gnu::noinline]] common::Err<std::string> symbol_without_rip(std::string_view symbol) {
  return common::err("symbol displacement '" + std::string(symbol) + "' needs %rip as base register");
}
[[gnu::noinline]] common::Err<std::string> bad_index(const types::SizedReg& idx) {
  if (idx.reg == Register::Rsp && types::is_gpr(idx.reg) && idx.size == RegSize::B64)
    return common::err(std::string("%rsp cannot be an index register"));
  return common::err("index register must be a 64-bit general register: " + types::to_debug(idx));
}
[[gnu::noinline]] common::Err<std::string> bad_scale(uint8_t scale) {
  return common::err("scale must be 1, 2, 4 or 8, got " + std::to_string(scale));
}

bool is_gpr64(const types::SizedReg& r) { return types::is_gpr(r.reg) && r.size == RegSize::B64; }

// Byte by byte, so the field is little-endian whatever the host's order.
void put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

common::Result<void, std::string> encode_memory(const types::MemOperandView& mem, uint8_t reg, MemEncoding& enc) {
  if (!mem.base) return no_base();
  const types::SizedReg base = *mem.base;
  const bool has_symbol = mem.disp && mem.disp->kind == DisplacementView::Kind::Symbol;
  // A symbol's own `value` is ignored: its literal counts as 0, which leaves a zero field for the
  // relocation.
  const int64_t literal = mem.disp && !has_symbol ? mem.disp->value : 0;
  if (!fits_i32(literal)) return wide_displacement(literal);
  reg &= 7;

  if (base.reg == Register::Rip) {
    if (mem.index) return common::err(std::string("an index register cannot be used with %rip"));
    // Mod 00 with rm 101 means RIP plus a 32-bit displacement, so the field is always four bytes
    // and starts at offset 1, the default of `disp_offset`.
    enc.bytes[0] = static_cast<uint8_t>(reg << 3 | 0b101);
    put32(enc.bytes + 1, static_cast<uint32_t>(literal));
    enc.size = 5;
    if (has_symbol) {
      enc.has_symbol = true;
      enc.symbol = mem.disp->symbol;
    }
    return {};
  }
  // Only 64-bit general registers address memory here: a 32-bit name would
  // need an address-size prefix, anything else has no encoding.
  if (!is_gpr64(base)) return bad_base(base);
  if (has_symbol) return symbol_without_rip(mem.disp->symbol);
  uint8_t scale_bits = 0;
  if (mem.index) {
    const types::SizedReg idx = *mem.index;
    // Index bits 100 with REX.X clear mean "no index", so %rsp cannot be expressed; %r12 shares
    // those bits but sets REX.X.
    if (!is_gpr64(idx) || idx.reg == Register::Rsp) return bad_index(idx);
  }
  // Checked even without an index, so a scale of 0 is rejected there too.
  switch (mem.scale) {
    case 1: break;
    case 2: scale_bits = 1; break;
    case 4: scale_bits = 2; break;
    case 8: scale_bits = 3; break;
    default: return bad_scale(mem.scale);
  }

  const uint8_t b = types::low3(base.reg);
  enc.rex_b = types::needs_ext(base.reg);
  uint8_t mod;
  // Low bits 5 (%rbp, %r13) under mod 00 would drop the base, so a zero displacement is written
  // out as one byte: (%rbp) with reg 0 gives 45 00.
  if (literal == 0 && b != 5) mod = 0;
  else if (literal >= -128 && literal <= 127) mod = 1;
  else mod = 2;
  uint8_t n = 0;
  // An rm of 100 announces a SIB byte, so %rsp and %r12 need one even without an index.
  if (b == 4 || mem.index) {
    enc.bytes[n++] = static_cast<uint8_t>(mod << 6 | reg << 3 | 0b100);
    uint8_t x = 0b100;
    if (mem.index) {
      x = types::low3(mem.index->reg);
      enc.rex_x = types::needs_ext(mem.index->reg);
    }
    // For 16(%rax,%rcx,4) with reg 2, ModRM is 54, this byte is 88 and the displacement is 10, in
    // hex.
    enc.bytes[n++] = static_cast<uint8_t>(scale_bits << 6 | x << 3 | b);
  } else {
    enc.bytes[n++] = static_cast<uint8_t>(mod << 6 | reg << 3 | b);
  }
  if (mod == 1) {
    enc.bytes[n++] = static_cast<uint8_t>(literal);
  } else if (mod == 2) {
    // At most two bytes precede this field, so the total never exceeds the six in `bytes`.
    put32(enc.bytes + n, static_cast<uint32_t>(literal));
    n += 4;
  }
  enc.size = n;
  return {};
}

}  // namespace as::x86_64::modrm
