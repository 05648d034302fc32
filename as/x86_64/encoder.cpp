/*
 * Turns one x86-64 instruction, given as a mnemonic and its operands with the source first, into
 * machine bytes and at most one relocation. encode_into finds the mnemonic in a table built once,
 * whose row names a family of instructions and the values that tell its members apart, and a
 * switch hands the row to that family's encoder. The encoders share a context that checks operands
 * and appends bytes in instruction order. They finish their checks before the first byte, so a
 * refused instruction leaves no bytes behind. encode wraps the same path for owned operands and a
 * map of labels.
 */
#include "as/x86_64/encoder.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "as/x86_64/modrm.h"
#include "as/name_table.h"

namespace as::x86_64::encoder {

using MemOperand = types::MemOperandView;
using Operand = types::OperandView;
using types::Register;
using types::RegSize;

namespace {

using Kind = Operand::Kind;
using Status = common::Result<void, std::string>;
// Lies outside the range of a byte, so it cannot be mistaken for a real prefix such as 0x66.
constexpr int kNoPrefix = -1;

common::Err<std::string> fail(std::string msg) { return common::err(std::move(msg)); }

// The range that survives a 32-bit field sign-extended to 64 bits: 2147483647 fits, 2147483648
// would come back negative.
bool fits_i32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }
bool fits_i8(int64_t v) { return v >= -128 && v <= 127; }
// spl, bpl, sil and dil exist only with a REX prefix.
bool needs_byte_rex(Register r) { return types::code(r) >= 4 && types::code(r) <= 7; }

// Gpr takes register codes 0-15 and Xmm codes 16-31. Rip belongs to neither, so as a plain
// register operand it fails both checks.
enum class RegClass { Gpr, Xmm };

// The state of one instruction while it is encoded. It holds a view of the operands and a
// reference to the output, so both must outlive it, and its helpers append in the order they are
// called: prefix, REX, opcode, ModRM and memory bytes, immediate.
struct Ctx {
  std::string_view mn;
  std::span<const Operand> ops;
  // Place of the label a branch goes to, or null when it is not known; branch_target then leaves a
  // relocation.
  const LabelPlace* target;
  // Start of the instruction within its section, needed only to measure a branch distance.
  uint64_t offset;
  size_t section;
  Encoded& out;

  // A new instruction form has to fit in `out.bytes`; the assertion states that bound.
  void byte(uint8_t b) {
    assert(out.size < sizeof out.bytes);
    out.bytes[out.size++] = b;
  }
  // There is room for one relocation per instruction. `at` counts from the instruction's first
  // byte, and the driver adds the instruction's own offset to get a place in the section.
  void add_relocation(std::string_view symbol, uint64_t at, int64_t addend, uint8_t kind) {
    assert(!out.has_relocation);
    out.has_relocation = true;
    out.symbol = symbol;
    out.reloc_offset = at;
    out.addend = addend;
    out.kind = kind;
  }
  // Appends the low `n` bytes of `v`, lowest first, as x86 stores them. The value goes through an
  // unsigned type so that the shift brings down plain bits: -4 in four bytes becomes FC FF FF FF.
  void imm(int64_t v, int n) {
    for (int i = 0; i < n; ++i) byte(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
  }

  bool has(size_t i) const { return i < ops.size(); }
  Kind kind(size_t i) const { return ops[i].kind; }

  // Operands are counted from 0 in the messages, in source-first order. An empty Status means
  // success here and in the other checks.
  Status expect_present(size_t i) const {
    if (!has(i)) return fail("missing operand " + std::to_string(i));
    return {};
  }
  // Does the whole check for an operand nothing is known about: present, a register, of the right
  // class. The narrower checks below read `ops[i].reg` straight away and need the first two
  // settled.
  Status expect_register(size_t i, RegClass cls) const {
    if (auto s = expect_present(i); !s) return s;
    const Operand& op = ops[i];
    if (op.kind != Kind::Register)
      return fail("expected register at operand " + std::to_string(i) + ", got " + types::to_debug(op));
    return expect_class(i, cls);
  }
  // A register of the wrong kind has no encoding in this slot.
  Status expect_class(size_t i, RegClass cls) const {
    Register r = ops[i].reg.reg;
    if (cls == RegClass::Gpr ? types::is_gpr(r) : types::is_xmm(r)) return {};
    return wrong_class(i, cls);
  }
  // A general register, read already, of the width the mnemonic names:
  // the encoding has no field for any other.
  Status expect_size(size_t i, RegSize size) const {
    if (ops[i].reg.size == size) return {};
    return wrong_size(i, size);
  }
  // For an operand already known to be a register. The class is checked before the width, so an
  // xmm register is reported as the wrong kind of register and not as the wrong size.
  Status expect_gpr(size_t i, RegSize size) const {
    if (auto s = expect_class(i, RegClass::Gpr); !s) return s;
    return expect_size(i, size);
  }
  // Building the message is kept out of line, so the check that nearly always passes stays small.
  // The `bits` table follows the order of RegSize.
  [[gnu::noinline]] Status wrong_size(size_t i, RegSize size) const {
    static const char* const bits[] = {"8", "16", "32", "64"};
    return fail(std::string("expected ") + bits[static_cast<int>(size)] + "-bit register at operand " +
                std::to_string(i) + ", got " + types::to_debug(ops[i]));
  }
  [[gnu::noinline]] Status wrong_class(size_t i, RegClass cls) const {
    return fail(std::string("expected ") + (cls == RegClass::Gpr ? "general" : "xmm") + " register at operand " +
                std::to_string(i) + ", got " + types::to_debug(ops[i]));
  }
  Status expect_memory(size_t i) const {
    if (auto s = expect_present(i); !s) return s;
    if (ops[i].kind != Kind::Memory)
      return fail("expected memory at operand " + std::to_string(i) + ", got " + types::to_debug(ops[i]));
    return {};
  }
  Status expect_label(size_t i) const {
    // Checked first: nearly every operand asked for here is a label.
    if (has(i) && ops[i].kind == Kind::Label) return {};
    if (auto s = expect_present(i); !s) return s;
    if (ops[i].kind != Kind::Label)
      return fail("expected label at operand " + std::to_string(i) + ", got " + types::to_debug(ops[i]));
    return {};
  }
  // REX is 0100WRXB: W selects 64-bit operands, R extends the ModRM reg field, X the index, and B
  // the rm, base or opcode register. With no bit set it is left out unless `force` asks for it. A
  // 64-bit operation on r8 in the rm field gives 0x40 + 8 + 1 = 0x49.
  void rex(bool w, bool r, bool x, bool b, bool force) {
    uint8_t v = static_cast<uint8_t>(0x40 | w << 3 | r << 2 | x << 1 | b);
    if (v != 0x40 || force) byte(v);
  }

  // [prefix] [REX] opcode ModRM(11, reg, rm).
  void reg_reg(int prefix, bool w, std::initializer_list<uint8_t> opcode, Register reg, Register rm,
               bool force = false) {
    // The prefix has to come before REX: the processor honours REX only directly in front of the
    // opcode.
    if (prefix != kNoPrefix) byte(static_cast<uint8_t>(prefix));
    rex(w, types::needs_ext(reg), false, types::needs_ext(rm), force);
    for (uint8_t b : opcode) byte(b);
    // 0xC0 sets mod to 11, a register in the rm field. movq %rax, %rbx has reg 0 and rm 3, which
    // gives C3 and the bytes 48 89 C3.
    byte(static_cast<uint8_t>(0xC0 | types::low3(reg) << 3 | types::low3(rm)));
  }
  // Register-direct form with an opcode digit in the reg field.
  void digit_reg(int prefix, bool w, std::initializer_list<uint8_t> opcode, uint8_t digit, Register rm,
                 bool force = false) {
    if (prefix != kNoPrefix) byte(static_cast<uint8_t>(prefix));
    rex(w, false, false, types::needs_ext(rm), force);
    for (uint8_t b : opcode) byte(b);
    // The digit takes the place of a register number and selects the operation within the opcode.
    // negq %rcx has digit 3 and rm 1, so this byte is 0xC0 + 0x18 + 1 = D9, after 48 F7.
    byte(static_cast<uint8_t>(0xC0 | digit << 3 | types::low3(rm)));
  }
  // [prefix] [REX] opcode ModRM/SIB/disp; `imm_bytes` immediate bytes follow,
  // which a RIP-relative addend has to skip.
  Status mem(int prefix, bool w, std::initializer_list<uint8_t> opcode, uint8_t reg_bits, bool reg_ext,
             const MemOperand& m, int imm_bytes, bool force = false) {
    modrm::MemEncoding enc;
    // encode_memory takes the operands that the plain form declines, and reports those that have
    // no encoding. The address is encoded before anything is appended because REX, which is
    // written first, needs the X and B bits found here.
    if (!modrm::encode_plain_memory(m, reg_bits, enc))
      if (auto st = modrm::encode_memory(m, reg_bits, enc); !st) return st;
    if (prefix != kNoPrefix) byte(static_cast<uint8_t>(prefix));
    rex(w, reg_ext, enc.rex_x, enc.rex_b, force);
    for (uint8_t b : opcode) byte(b);
    const size_t modrm_pos = out.size;
    // The memory form comes first in every instruction (at most prefix,
    // REX and two opcode bytes before it), so all of `enc.bytes` fits and
    // one fixed-size copy beats a loop; only `enc.size` of them count.
    static_assert(4 + sizeof enc.bytes <= sizeof out.bytes);
    assert(modrm_pos <= 4);
    std::memcpy(out.bytes + modrm_pos, enc.bytes, sizeof enc.bytes);
    // Counts only the real bytes; an immediate that follows overwrites the surplus of the copy.
    out.size = static_cast<uint8_t>(modrm_pos + enc.size);
    // The processor adds the displacement to the address of the next instruction, while the
    // relocation is measured from the field. The addend makes up the difference: the field's 4
    // bytes plus the immediate after it. It is -4 with no immediate, -5 with one byte and -8 with
    // four. Kind 0 marks such a data reference, as against 1 for a branch.
    if (enc.has_symbol) add_relocation(enc.symbol, modrm_pos + enc.disp_offset, -(4 + static_cast<int64_t>(imm_bytes)), 0);
    return {};
  }
  Status mem_reg(int prefix, bool w, std::initializer_list<uint8_t> opcode, Register reg, const MemOperand& m,
                 bool force = false) {
    // The register fills the reg field whether it is loaded or stored; the opcode decides the
    // direction. No immediate follows these forms, hence the 0.
    return mem(prefix, w, opcode, types::low3(reg), types::needs_ext(reg), m, 0, force);
  }

  // rel32 of jmp/jcc/call: resolved when the label is in this section.
  void branch_target(size_t len) {
    // `len` is the length of the whole instruction, since the distance counts from its end. A
    // 5-byte jmp at offset 16 to a label at 0 gets 0 - 21 = -21, stored as EB FF FF FF.
    if (target && target->section == section) {
      int64_t rel = static_cast<int64_t>(target->offset) - static_cast<int64_t>(offset + len);
      imm(rel, 4);
      return;
    }
    // The opcode is already written, so `out.size` is where the field starts: 1 for jmp and call,
    // 2 for jcc. The field ends the instruction, hence -4. Its bytes stay zero because the
    // distance is filled in later. The caller must have checked that operand 0 is a label.
    add_relocation(ops[0].label, out.size, -4, 1);
    imm(0, 4);
  }
};

// Letters other than b, w and l count as q.
RegSize size_of(char suffix) {
  switch (suffix) {
    case 'b': return RegSize::B8;
    case 'w': return RegSize::B16;
    case 'l': return RegSize::B32;
    default: return RegSize::B64;
  }
}
RegSize wide_or_long(bool w) { return w ? RegSize::B64 : RegSize::B32; }

Status out_of_range(int64_t v, std::string_view mn) {
  return fail("immediate " + std::to_string(v) + " out of range for " + std::string(mn));
}

Status encode_push_pop(Ctx& c, uint8_t base) {
  if (auto s = c.expect_register(0, RegClass::Gpr); !s) return s;
  if (auto s = c.expect_size(0, RegSize::B64); !s) return s;
  Register r = c.ops[0].reg.reg;
  // push and pop work on 64 bits without REX.W, so REX is needed only to reach r8-r15. pushq %r12
  // is 41 54: REX.B, then 0x50 + 4.
  if (types::needs_ext(r)) c.byte(0x41);
  c.byte(static_cast<uint8_t>(base + types::low3(r)));
  return {};
}

// size: 'b', 'w', 'l' or 'q'.
Status encode_mov(Ctx& c, char size) {
  if (c.ops.size() != 2) return fail("mov requires 2 operands, got " + std::to_string(c.ops.size()));
  const bool w = size == 'q';
  const bool b = size == 'b';
  // 0x66 switches the 32-bit form to 16 bits; the 8-bit forms have opcodes of their own, one below
  // the wider ones.
  const int prefix = size == 'w' ? 0x66 : kNoPrefix;
  const uint8_t store_op = b ? 0x88 : 0x89;
  const Operand& src = c.ops[0];
  const Operand& dst = c.ops[1];
  const RegSize rs = size_of(size);
  // Between registers the store opcode is used, so the source goes into the reg field and the
  // destination into rm.
  if (src.kind == Kind::Register && dst.kind == Kind::Register) {
    if (auto s = c.expect_gpr(0, rs); !s) return s;
    if (auto s = c.expect_gpr(1, rs); !s) return s;
    // Without REX, byte register numbers 4-7 mean ah, ch, dh and bh. Either operand can need the
    // prefix, so movb %sil, %al becomes 40 88 F0.
    bool force = b && (needs_byte_rex(src.reg.reg) || needs_byte_rex(dst.reg.reg));
    c.reg_reg(prefix, w, {store_op}, src.reg.reg, dst.reg.reg, force);
    return {};
  }
  if (src.kind == Kind::Memory && dst.kind == Kind::Register) {
    if (auto s = c.expect_gpr(1, rs); !s) return s;
    // A load puts the destination in the reg field. Only that register can force a REX; registers
    // in the address are never byte registers.
    return c.mem_reg(prefix, w, {static_cast<uint8_t>(b ? 0x8A : 0x8B)}, dst.reg.reg, src.mem,
                     b && needs_byte_rex(dst.reg.reg));
  }
  if (src.kind == Kind::Register && dst.kind == Kind::Memory) {
    if (auto s = c.expect_gpr(0, rs); !s) return s;
    return c.mem_reg(prefix, w, {store_op}, src.reg.reg, dst.mem, b && needs_byte_rex(src.reg.reg));
  }
  if (src.kind == Kind::Immediate && dst.kind == Kind::Register) {
    if (auto s = c.expect_gpr(1, rs); !s) return s;
    Register r = dst.reg.reg;
    uint8_t low = types::low3(r);
    bool ext = types::needs_ext(r);
    // The 8-, 16- and 32-bit forms hold the register in the low three bits of the opcode and have
    // no ModRM byte. REX.B extends that number, so r8d gives 41 B8.
    switch (size) {
      case 'b':
        c.rex(false, false, false, ext, needs_byte_rex(r));
        c.byte(static_cast<uint8_t>(0xB0 + low));
        c.imm(src.imm, 1);
        break;
      case 'w':
        c.byte(0x66);
        c.rex(false, false, false, ext, false);
        c.byte(static_cast<uint8_t>(0xB8 + low));
        c.imm(src.imm, 2);
        break;
      case 'l':
        c.rex(false, false, false, ext, false);
        c.byte(static_cast<uint8_t>(0xB8 + low));
        c.imm(src.imm, 4);
        break;
      default:
        // The sign-extended form takes 7 bytes against 10 for the full one. -1 fits and becomes 48
        // C7 C0 FF FF FF FF for rax; 4294967295 does not, and goes into the 8-byte field
        // unchanged.
        if (fits_i32(src.imm)) {
          c.digit_reg(kNoPrefix, true, {0xC7}, 0, r);
          c.imm(src.imm, 4);
        } else {
          c.rex(true, false, false, ext, false);
          c.byte(static_cast<uint8_t>(0xB8 + low));
          c.imm(src.imm, 8);
        }
    }
    return {};
  }
  if (src.kind == Kind::Immediate && dst.kind == Kind::Memory) {
    // The 32-bit field is sign-extended to 64 bits: a wider value cannot be stored.
    if (w && !fits_i32(src.imm)) return out_of_range(src.imm, c.mn);
    // The same count goes to `mem` and to `imm`: a RIP-relative addend is right only if it matches
    // the bytes that follow. The 64-bit form also has a 4-byte field.
    int n = b ? 1 : size == 'w' ? 2 : 4;
    if (auto s = c.mem(prefix, w, {static_cast<uint8_t>(b ? 0xC6 : 0xC7)}, 0, false, dst.mem, n); !s) return s;
    c.imm(src.imm, n);
    return {};
  }
  // Memory to memory ends here too, as x86 has no such mov.
  return fail("unsupported mov operand combination");
}

// movz/movs: register or memory source, register destination. `byte_src`
// marks the forms whose register source is a byte register.
Status encode_movx(Ctx& c, bool w, std::initializer_list<uint8_t> opcode, bool byte_src, RegSize src_size,
                   const char* family, const char* unsupported) {
  if (c.ops.size() != 2) return fail(std::string(family) + " requires 2 operands");
  const Operand& src = c.ops[0];
  const Operand& dst = c.ops[1];
  // Settles the kind of both operands, so that the checks below may read their registers.
  if (dst.kind != Kind::Register || (src.kind != Kind::Register && src.kind != Kind::Memory))
    return fail(unsupported);
  if (auto s = c.expect_gpr(1, wide_or_long(w)); !s) return s;
  if (src.kind == Kind::Register) {
    if (auto s = c.expect_gpr(0, src_size); !s) return s;
    // The destination goes into the reg field here, unlike a register mov. Only the source can be
    // a byte register, since the destination is 32 or 64 bits wide: movzbl %sil, %eax is 40 0F B6
    // C6.
    c.reg_reg(kNoPrefix, w, opcode, dst.reg.reg, src.reg.reg, byte_src && needs_byte_rex(src.reg.reg));
    return {};
  }
  return c.mem_reg(kNoPrefix, w, opcode, dst.reg.reg, src.mem);
}

// add, or, and, sub, xor, cmp: index 0-5.
Status encode_alu(Ctx& c, int op, bool w) {
  if (c.ops.size() != 2)
    return fail("ALU instruction requires 2 operands, got " + std::to_string(c.ops.size()));
  // The processor's own numbers for these operations, where 2 and 3 belong to adc and sbb. Each
  // serves twice: as the digit of the immediate forms, and times 8 as the base of the other
  // opcodes. sub has index 3, so its digit is 5 and its base 0x28.
  static const uint8_t digits[] = {0, 1, 4, 5, 6, 7};
  const uint8_t d = digits[op];
  const uint8_t base = static_cast<uint8_t>(d * 8);  // 0x00, 0x08, 0x20, 0x28, 0x30, 0x38
  const Operand& src = c.ops[0];
  const Operand& dst = c.ops[1];
  const RegSize rs = wide_or_long(w);
  // base + 1 works from a register into a register or memory, and base + 3 from memory into a
  // register.
  if (src.kind == Kind::Register && (dst.kind == Kind::Register || dst.kind == Kind::Memory)) {
    if (auto s = c.expect_gpr(0, rs); !s) return s;
    if (dst.kind == Kind::Register) {
      if (auto s = c.expect_gpr(1, rs); !s) return s;
      c.reg_reg(kNoPrefix, w, {static_cast<uint8_t>(base + 1)}, src.reg.reg, dst.reg.reg);
      return {};
    }
    return c.mem_reg(kNoPrefix, w, {static_cast<uint8_t>(base + 1)}, src.reg.reg, dst.mem);
  }
  if (src.kind == Kind::Memory && dst.kind == Kind::Register) {
    if (auto s = c.expect_gpr(1, rs); !s) return s;
    return c.mem_reg(kNoPrefix, w, {static_cast<uint8_t>(base + 3)}, dst.reg.reg, src.mem);
  }
  if (src.kind == Kind::Immediate && (dst.kind == Kind::Register || dst.kind == Kind::Memory)) {
    // The 64-bit forms sign-extend a 32-bit field.
    if (w && !fits_i32(src.imm)) return out_of_range(src.imm, c.mn);
    // Opcode 83 sign-extends a single byte to the operand width and saves three bytes: 127 takes
    // it, 128 needs the 4-byte field.
    const bool short_imm = fits_i8(src.imm);
    if (dst.kind == Kind::Register) {
      if (auto s = c.expect_gpr(1, rs); !s) return s;
      Register r = dst.reg.reg;
      if (short_imm) {
        c.digit_reg(kNoPrefix, w, {0x83}, d, r);
        c.imm(src.imm, 1);
      } else if (r == Register::Rax) {
        // eax and rax have a form without a ModRM byte, one byte shorter than 81. subq $1000, %rax
        // becomes 48 2D E8 03 00 00. Values that fit a byte were taken above, where 83 is shorter
        // still.
        c.rex(w, false, false, false, false);
        c.byte(static_cast<uint8_t>(base + 5));
        c.imm(src.imm, 4);
      } else {
        c.digit_reg(kNoPrefix, w, {0x81}, d, r);
        c.imm(src.imm, 4);
      }
      return {};
    }
    // As with mov, this count must match the immediate appended below, or a RIP-relative address
    // would be off.
    int n = short_imm ? 1 : 4;
    if (auto s = c.mem(kNoPrefix, w, {static_cast<uint8_t>(short_imm ? 0x83 : 0x81)}, d, false, dst.mem, n); !s)
      return s;
    c.imm(src.imm, n);
    return {};
  }
  return fail("unsupported ALU operand combination");
}

// size: 'b', 'l' or 'q'.
Status encode_test(Ctx& c, char size) {
  if (c.ops.size() != 2) return fail("test requires 2 operands");
  const bool w = size == 'q';
  const bool b = size == 'b';
  const Operand& src = c.ops[0];
  const Operand& dst = c.ops[1];
  // test only sets flags from the AND of both operands, so which one goes into the reg field makes
  // no difference to the result.
  if (src.kind == Kind::Register && dst.kind == Kind::Register) {
    if (auto s = c.expect_gpr(0, size_of(size)); !s) return s;
    if (auto s = c.expect_gpr(1, size_of(size)); !s) return s;
    bool force = b && (needs_byte_rex(src.reg.reg) || needs_byte_rex(dst.reg.reg));
    c.reg_reg(kNoPrefix, w, {static_cast<uint8_t>(b ? 0x84 : 0x85)}, src.reg.reg, dst.reg.reg, force);
    return {};
  }
  if (src.kind == Kind::Immediate && dst.kind == Kind::Register) {
    if (auto s = c.expect_gpr(1, size_of(size)); !s) return s;
    if (w && !fits_i32(src.imm)) return out_of_range(src.imm, c.mn);
    c.digit_reg(kNoPrefix, w, {static_cast<uint8_t>(b ? 0xF6 : 0xF7)}, 0, dst.reg.reg,
                b && needs_byte_rex(dst.reg.reg));
    // test has no sign-extended byte form like opcode 83, so even a small immediate takes 4 bytes
    // outside testb.
    c.imm(src.imm, b ? 1 : 4);
    return {};
  }
  return fail("unsupported test operand combination");
}

Status encode_imul(Ctx& c, bool w) {
  if (c.ops.size() != 2) return fail("imul requires 2 operands");
  if (c.kind(0) != Kind::Register || c.kind(1) != Kind::Register) return fail("unsupported imul operand combination");
  if (auto s = c.expect_gpr(0, wide_or_long(w)); !s) return s;
  if (auto s = c.expect_gpr(1, wide_or_long(w)); !s) return s;
  // This form multiplies into its reg field, so operand 1 goes there: imulq %rcx, %rax is 48 0F AF
  // C1.
  c.reg_reg(kNoPrefix, w, {0x0F, 0xAF}, c.ops[1].reg.reg, c.ops[0].reg.reg);
  return {};
}

// neg, div and idiv share opcode F7 and differ in the digit: 3, 6 and 7. The dividend of div and
// idiv is implied in rdx:rax or edx:eax, which is why a single operand is enough.
Status encode_unary_f7(Ctx& c, uint8_t digit, bool w) {
  if (auto s = c.expect_register(0, RegClass::Gpr); !s) return s;
  if (auto s = c.expect_size(0, wide_or_long(w)); !s) return s;
  c.digit_reg(kNoPrefix, w, {0xF7}, digit, c.ops[0].reg.reg);
  return {};
}

Status encode_shift(Ctx& c, uint8_t digit, bool w) {
  if (c.ops.size() != 2) return fail("shift requires 2 operands");
  if (auto s = c.expect_register(1, RegClass::Gpr); !s) return s;
  if (auto s = c.expect_size(1, wide_or_long(w)); !s) return s;
  const Operand& count = c.ops[0];
  Register r = c.ops[1].reg.reg;
  // A count in a register can only be cl, which the opcode implies. The width is compared as well,
  // so %ecx and %rcx end in the error below.
  if (count.kind == Kind::Register && count.reg.reg == Register::Rcx && count.reg.size == RegSize::B8) {
    c.digit_reg(kNoPrefix, w, {0xD3}, digit, r);
  } else if (count.kind == Kind::Immediate && count.imm == 1) {
    // A shift by one has its own opcode and no immediate, saving a byte: sarq $1, %rax is 48 D1
    // F8.
    c.digit_reg(kNoPrefix, w, {0xD1}, digit, r);
  } else if (count.kind == Kind::Immediate) {
    c.digit_reg(kNoPrefix, w, {0xC1}, digit, r);
    c.imm(count.imm, 1);
  } else {
    return fail("shift source must be %cl or immediate");
  }
  return {};
}

// `cc` is the complete second opcode byte, 0x90 plus the condition code. The instruction writes
// one byte and leaves the rest of the register as it was, so the operand must be a byte register.
Status encode_setcc(Ctx& c, uint8_t cc) {
  if (auto s = c.expect_register(0, RegClass::Gpr); !s) return s;
  if (auto s = c.expect_size(0, RegSize::B8); !s) return s;
  Register r = c.ops[0].reg.reg;
  c.digit_reg(kNoPrefix, false, {0x0F, cc}, 0, r, needs_byte_rex(r));
  return {};
}

Status encode_lea(Ctx& c) {
  if (c.ops.size() != 2) return fail("leaq requires 2 operands");
  if (auto s = c.expect_memory(0); !s) return s;
  if (auto s = c.expect_register(1, RegClass::Gpr); !s) return s;
  if (auto s = c.expect_size(1, RegSize::B64); !s) return s;
  // lea computes the address without reading memory. A symbol in it gets its relocation from
  // `mem`, as in a load.
  return c.mem_reg(kNoPrefix, true, {0x8D}, c.ops[1].reg.reg, c.ops[0].mem);
}

Status encode_jmp(Ctx& c) {
  if (auto s = c.expect_label(0); !s) return s;
  c.byte(0xE9);
  // One opcode byte and the 4-byte field. The short form is not used even for a near label, so the
  // size does not depend on where the label ends up, and the driver can place code before labels
  // are known.
  c.branch_target(5);
  return {};
}

Status encode_call(Ctx& c) {
  if (auto s = c.expect_label(0); !s) return s;
  c.byte(0xE8);
  c.branch_target(5);
  return {};
}

Status encode_jcc(Ctx& c, uint8_t cc) {
  if (auto s = c.expect_label(0); !s) return s;
  c.byte(0x0F);
  c.byte(cc);
  // Two opcode bytes and the field, one byte more than jmp.
  c.branch_target(6);
  return {};
}

// movsd (F2) and movss (F3): xmm<-xmm, xmm<-memory, memory<-xmm.
Status encode_movs_fp(Ctx& c, uint8_t prefix, const char* name) {
  // The prefix alone tells double from single; the opcodes are the same for both.
  if (c.ops.size() != 2) return fail(std::string(name) + " requires 2 operands");
  const Operand& src = c.ops[0];
  const Operand& dst = c.ops[1];
  if (dst.kind == Kind::Register && (src.kind == Kind::Register || src.kind == Kind::Memory)) {
    if (auto s = c.expect_class(1, RegClass::Xmm); !s) return s;
    if (src.kind == Kind::Register) {
      if (auto s = c.expect_class(0, RegClass::Xmm); !s) return s;
      // A register copy uses the load opcode 0F 10, so the destination is in the reg field. The
      // store below uses 0F 11 and has the source there.
      c.reg_reg(prefix, false, {0x0F, 0x10}, dst.reg.reg, src.reg.reg);
      return {};
    }
    return c.mem_reg(prefix, false, {0x0F, 0x10}, dst.reg.reg, src.mem);
  }
  if (src.kind == Kind::Register && dst.kind == Kind::Memory) {
    if (auto s = c.expect_class(0, RegClass::Xmm); !s) return s;
    return c.mem_reg(prefix, false, {0x0F, 0x11}, src.reg.reg, dst.mem);
  }
  return fail(std::string("unsupported ") + name + " operand combination");
}

// Two-register SSE forms; reg = destination (operand 1), rm = source.
// `what` names the instruction in the operand-count message.
Status encode_sse_rr(Ctx& c, int prefix, bool w, std::initializer_list<uint8_t> opcode, RegClass src_cls,
                     RegClass dst_cls, std::string_view what) {
  if (c.ops.size() != 2) return fail(std::string(what) + " requires 2 operands");
  if (auto s = c.expect_register(0, src_cls); !s) return s;
  if (auto s = c.expect_register(1, dst_cls); !s) return s;
  // Only the general register of a conversion has a width to check, and `w` says which. Both sides
  // are passed over when an instruction works on xmm registers alone.
  for (size_t i = 0; i < 2; ++i)
    if ((i == 0 ? src_cls : dst_cls) == RegClass::Gpr)
      if (auto s = c.expect_size(i, wide_or_long(w)); !s) return s;
  c.reg_reg(prefix, w, opcode, c.ops[1].reg.reg, c.ops[0].reg.reg);
  return {};
}

// cvtss2sd/cvtsd2ss: xmm or memory source, xmm destination.
Status encode_cvt_fp(Ctx& c, uint8_t prefix, const char* name) {
  if (c.ops.size() != 2) return fail(std::string(name) + " requires 2 operands");
  if (auto s = c.expect_register(1, RegClass::Xmm); !s) return s;
  // Memory is handled before the register check, which would refuse it. The prefix names the
  // source format: F3 reads a single, F2 a double.
  if (c.kind(0) == Kind::Memory) return c.mem_reg(prefix, false, {0x0F, 0x5A}, c.ops[1].reg.reg, c.ops[0].mem);
  if (auto s = c.expect_register(0, RegClass::Xmm); !s) return s;
  c.reg_reg(prefix, false, {0x0F, 0x5A}, c.ops[1].reg.reg, c.ops[0].reg.reg);
  return {};
}


// Groups of mnemonics that one encoder handles with different table values. A new family needs a
// case in encode_into, and an entry in max_operands if it takes fewer than two operands.
enum class Family {
  PushPop, Mov, Movx, Movslq, Alu, Test, Imul, UnaryF7, Shift, Setcc, Lea, Jmp, Jcc, Call, Fixed, MovFp, SseArith,
  Ucomisd, Xorpd, Cvtsi2sd, Cvttsd2si, CvtFp,
};

// A table row. What `a` means depends on the family, so a row can be read only together with its
// case in encode_into.
struct Entry {
  Family family;
  int a = 0;       // family-specific: opcode, digit, size letter, ALU index
  bool w = false;  // REX.W
  int b = 0;       // second opcode byte / byte-source flag
};

using Table = name_table::NameTable<Entry, 256>;

// Gives an upper bound only. A missing operand is reported by the family's own encoder, through
// expect_present.
size_t max_operands(Family f) {
  switch (f) {
    case Family::Fixed: return 0;
    case Family::PushPop: case Family::UnaryF7: case Family::Setcc: case Family::Jmp: case Family::Jcc:
    case Family::Call:
      return 1;
    default: return SIZE_MAX;  // the two-operand families check their count themselves
  }
}

// Gives messages such as "ret takes 0 operands, got 1".
[[gnu::noinline]] Status too_many(std::string_view mnemonic, size_t max, size_t n) {
  return fail(std::string(mnemonic) + " takes " + std::to_string(max) + (max == 1 ? " operand" : " operands") +
              ", got " + std::to_string(n));
}

// Built on the first call and only read after that; the language makes the initialisation of a
// local static happen once even with several threads.
const Table& table() {
  static const Table t = [] {
    Table m;
    m.add("pushq", Entry{Family::PushPop, 0x50});
    m.add("popq", Entry{Family::PushPop, 0x58});
    m.add("movb", Entry{Family::Mov, 'b'});
    m.add("movw", Entry{Family::Mov, 'w'});
    m.add("movl", Entry{Family::Mov, 'l'});
    m.add("movq", Entry{Family::Mov, 'q', true});
    m.add("movzbl", Entry{Family::Movx, 0xB6, false, 1});
    m.add("movzwl", Entry{Family::Movx, 0xB7, false, 0});
    m.add("movzbq", Entry{Family::Movx, 0xB6, true, 1});
    m.add("movzwq", Entry{Family::Movx, 0xB7, true, 0});
    m.add("movsbl", Entry{Family::Movx, 0xBE, false, 1});
    m.add("movswl", Entry{Family::Movx, 0xBF, false, 0});
    m.add("movsbq", Entry{Family::Movx, 0xBE, true, 1});
    m.add("movswq", Entry{Family::Movx, 0xBF, true, 0});
    m.add("movslq", Entry{Family::Movslq, 0x63, true});
    // The position in both lists is the index into `digits` in encode_alu, so the three must keep
    // one order.
    static const char* const alu_l[] = {"addl", "orl", "andl", "subl", "xorl", "cmpl"};
    static const char* const alu_q[] = {"addq", "orq", "andq", "subq", "xorq", "cmpq"};
    for (int i = 0; i < 6; ++i) {
      m.add(alu_l[i], Entry{Family::Alu, i, false});
      m.add(alu_q[i], Entry{Family::Alu, i, true});
    }
    m.add("testb", Entry{Family::Test, 'b'});
    m.add("testl", Entry{Family::Test, 'l'});
    m.add("testq", Entry{Family::Test, 'q', true});
    m.add("imull", Entry{Family::Imul, 0, false});
    m.add("imulq", Entry{Family::Imul, 0, true});
    m.add("negl", Entry{Family::UnaryF7, 3, false});
    m.add("negq", Entry{Family::UnaryF7, 3, true});
    m.add("divl", Entry{Family::UnaryF7, 6, false});
    m.add("divq", Entry{Family::UnaryF7, 6, true});
    m.add("idivl", Entry{Family::UnaryF7, 7, false});
    m.add("idivq", Entry{Family::UnaryF7, 7, true});
    m.add("shll", Entry{Family::Shift, 4, false});
    m.add("shlq", Entry{Family::Shift, 4, true});
    m.add("shrl", Entry{Family::Shift, 5, false});
    m.add("shrq", Entry{Family::Shift, 5, true});
    m.add("sarl", Entry{Family::Shift, 7, false});
    m.add("sarq", Entry{Family::Shift, 7, true});
    // The condition code is added to the base of the second opcode byte, after 0F: 0x90 for
    // setting a byte, 0x80 for a jump with a 4-byte distance.
    for (const CondName& s : kSetNames) m.add(s.name, Entry{Family::Setcc, 0x90 + s.cc});
    for (const CondName& j : kJumpNames) m.add(j.name, Entry{Family::Jcc, 0x80 + j.cc});
    m.add("leaq", Entry{Family::Lea});
    m.add("jmp", Entry{Family::Jmp});
    m.add("call", Entry{Family::Call});
    // cltd and cdq are two names of one instruction, as are cqto and cqo. REX.W makes the
    // difference between the pairs: 99 extends eax into edx, 48 99 extends rax into rdx.
    m.add("cltd", Entry{Family::Fixed, 0x99});
    m.add("cdq", Entry{Family::Fixed, 0x99});
    m.add("cqto", Entry{Family::Fixed, 0x99, true});
    m.add("cqo", Entry{Family::Fixed, 0x99, true});
    m.add("ret", Entry{Family::Fixed, 0xC3});
    // The one fixed instruction here with two opcode bytes. A `b` of 0 means there is no second
    // byte.
    m.add("ud2", Entry{Family::Fixed, 0x0F, false, 0x0B});
    m.add("nop", Entry{Family::Fixed, 0x90});
    // For the moves and the float conversions `a` is the prefix, while for the arithmetic below it
    // is the second opcode byte.
    m.add("movsd", Entry{Family::MovFp, 0xF2});
    m.add("movss", Entry{Family::MovFp, 0xF3});
    m.add("addsd", Entry{Family::SseArith, 0x58});
    m.add("subsd", Entry{Family::SseArith, 0x5C});
    m.add("mulsd", Entry{Family::SseArith, 0x59});
    m.add("divsd", Entry{Family::SseArith, 0x5E});
    m.add("ucomisd", Entry{Family::Ucomisd});
    m.add("xorpd", Entry{Family::Xorpd});
    m.add("cvtsi2sdq", Entry{Family::Cvtsi2sd, 0, true});
    m.add("cvtsi2ssq", Entry{Family::Cvtsi2sd, 0xF3, true});
    m.add("cvttsd2siq", Entry{Family::Cvttsd2si, 0, true});
    m.add("cvtss2sd", Entry{Family::CvtFp, 0xF3});
    m.add("cvtsd2ss", Entry{Family::CvtFp, 0xF2});
    return m;
  }();
  return t;
}

}  // namespace

// Lets a caller tell an unknown mnemonic from a known one with operands it cannot take, as
// encode_into fails for both.
bool knows(std::string_view mnemonic) { return table().find(mnemonic) != nullptr; }

// `target` may be null, in which case a branch gets a zero field and a relocation of the same
// size. After a failure `out` has size 0 and no relocation, and its other fields may be left from
// an earlier call, so `out` can be reused from line to line.
Status encode_into(std::string_view mnemonic, std::span<const Operand> operands, const LabelPlace* target,
                   uint64_t offset, size_t section, Encoded& out) {
  out.size = 0;  // the rest is written before it is read
  out.has_relocation = false;
  const Entry* found = table().find(mnemonic);
  if (!found) return fail("unsupported mnemonic: " + std::string(mnemonic));
  const Entry& e = *found;
  // The families that take no operand or one check no count of their own:
  // an operand after those would be dropped.
  if (const size_t max = max_operands(e.family); operands.size() > max) return too_many(mnemonic, max, operands.size());
  Ctx c{mnemonic, operands, target, offset, section, out};
  const auto u8 = [](int v) { return static_cast<uint8_t>(v); };
  switch (e.family) {
    case Family::PushPop: return encode_push_pop(c, u8(e.a));
    case Family::Mov: return encode_mov(c, static_cast<char>(e.a));
    case Family::Movx:
      // The low bit of the opcode gives the source width, and `b` repeats it for the register
      // check: B6 and BE read a byte, B7 and BF a 16-bit word.
      return encode_movx(c, e.w, {0x0F, u8(e.a)}, e.b != 0, e.b != 0 ? RegSize::B8 : RegSize::B16, "movz/movs",
                         "unsupported movz/movs operand combination");
    case Family::Movslq:
      // Opcode 63 with REX.W sign-extends 32 bits to 64. Its source is never a byte register, so
      // no REX has to be forced.
      return encode_movx(c, true, {0x63}, false, RegSize::B32, "movslq", "unsupported movslq operand combination");
    case Family::Alu: return encode_alu(c, e.a, e.w);
    case Family::Test: return encode_test(c, static_cast<char>(e.a));
    case Family::Imul: return encode_imul(c, e.w);
    case Family::UnaryF7: return encode_unary_f7(c, u8(e.a), e.w);
    case Family::Shift: return encode_shift(c, u8(e.a), e.w);
    case Family::Setcc: return encode_setcc(c, u8(e.a));
    case Family::Lea: return encode_lea(c);
    case Family::Jmp: return encode_jmp(c);
    case Family::Jcc: return encode_jcc(c, u8(e.a));
    case Family::Call: return encode_call(c);
    case Family::Fixed:
      // 0x48 is REX with only W set. These instructions name no register, so the other bits are
      // not needed.
      if (e.w) c.byte(0x48);
      c.byte(u8(e.a));
      if (e.b) c.byte(u8(e.b));
      return {};
    case Family::MovFp: return encode_movs_fp(c, u8(e.a), e.a == 0xF2 ? "movsd" : "movss");
    case Family::SseArith:
      return encode_sse_rr(c, 0xF2, false, {0x0F, u8(e.a)}, RegClass::Xmm, RegClass::Xmm,
                         "SSE arithmetic");
    case Family::Ucomisd:
      return encode_sse_rr(c, 0x66, false, {0x0F, 0x2E}, RegClass::Xmm, RegClass::Xmm, "ucomisd");
    case Family::Xorpd:
      return encode_sse_rr(c, 0x66, false, {0x0F, 0x57}, RegClass::Xmm, RegClass::Xmm, "xorpd");
    case Family::Cvtsi2sd:  // cvtsi2sdq (F2) and cvtsi2ssq (F3)
      // The row gives F3 for the conversion to single and leaves `a` at 0 for the one to double.
      // The integer source is always 64 bits wide, hence the fixed `w`.
      return encode_sse_rr(c, e.a == 0xF3 ? 0xF3 : 0xF2, true, {0x0F, 0x2A}, RegClass::Gpr, RegClass::Xmm,
                         mnemonic);
    case Family::Cvttsd2si:
      return encode_sse_rr(c, 0xF2, true, {0x0F, 0x2C}, RegClass::Xmm, RegClass::Gpr,
                         "cvttsd2siq");
    case Family::CvtFp: return encode_cvt_fp(c, u8(e.a), e.a == 0xF3 ? "cvtss2sd" : "cvtsd2ss");
  }
  return {};
}

// The form for callers with owned operands and a finished label map. It goes through encode_into,
// so both give the same bytes and messages.
common::Result<EncodeResult, std::string> encode(std::string_view mnemonic,
                                                 const std::vector<types::Operand>& operands, const LabelMap& labels,
                                                 uint64_t offset, size_t section) {
  std::vector<Operand> views;
  views.reserve(operands.size());
  // The views refer to `operands`, which therefore has to stay unchanged until the result is
  // built.
  for (const types::Operand& op : operands) views.push_back(types::view_of(op));
  LabelPlace place;
  const LabelPlace* target = nullptr;
  // Only a first operand that is a label can be a branch target. One that the map does not hold
  // leaves `target` null and so ends as a relocation, just like a label of another section.
  if (!operands.empty() && operands[0].kind == types::Operand::Kind::Label) {
    if (auto it = labels.find(operands[0].label); it != labels.end()) {
      place = {it->second.first, it->second.second};
      target = &place;
    }
  }
  Encoded enc;
  if (auto st = encode_into(mnemonic, views, target, offset, section, enc); !st) return fail(std::move(st.error()));
  EncodeResult r;
  r.bytes.assign(enc.bytes, enc.bytes + enc.size);
  // The symbol name is copied into a string, so the result does not depend on the operands after
  // the return.
  if (enc.has_relocation)
    r.relocations.push_back({std::string(enc.symbol), enc.reloc_offset, enc.addend, enc.kind});
  return r;
}

}  // namespace as::x86_64::encoder
