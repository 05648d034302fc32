/*
 * Encodes one line of AT&T syntax straight into x86-64 bytes, for a fixed set of common
 * two-operand instructions. Reader splits the line into a mnemonic packed in an integer and two
 * operands, source first; `encode` picks a form by that integer, and the form function checks the
 * operands and emits through Writer. Operands are registers, plain decimal immediates, or a 64-bit
 * base with an optional displacement, so no label or relocation ever comes up. Whatever falls
 * outside gives length 0, which means the line was not handled here, not that it is wrong.
 */
#include "as/fast_line.h"

#include <array>

namespace as::fast_line {

namespace {

// One operand as the fast path reads it.
struct Op {
  // `a` is the source and `b` the destination in the order of the text; `value` stays 0 for a
  // register.
  enum Kind : uint8_t { Reg, Mem, Imm };
  Kind kind = Imm;
  uint8_t reg = 0;    // Reg: register code (0-15 general, 16-31 xmm); Mem: the 64-bit base
  int64_t value = 0;  // Mem: displacement; Imm: the value
};

bool is_gpr(uint8_t r) { return r < 16; }
bool is_xmm(uint8_t r) { return r >= 16 && r < 32; }
// Bit 3 of the number goes into a REX bit and the low three into ModRM. This holds for xmm codes
// too, as the added 16 leaves the low four bits alone: xmm9 is 25, with bit 3 set and low bits 1.
bool ext(uint8_t r) { return (r & 8) != 0; }
uint8_t low3(uint8_t r) { return r & 7; }
bool fits_i32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }
bool fits_i8(int64_t v) { return v >= -128 && v <= 127; }
// spl, bpl, sil and dil exist only with a REX prefix.
bool byte_rex(uint8_t r) { return r >= 4 && r <= 7; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Legacy two-letter stems "ax".."di" to 0-7, or -1.
int stem(char a, char b) {
  // The results are the processor's own register numbers, which go into the instruction as they
  // are.
  switch (a) {
    case 'a': return b == 'x' ? 0 : -1;
    case 'c': return b == 'x' ? 1 : -1;
    case 'd': return b == 'x' ? 2 : b == 'i' ? 7 : -1;
    case 'b': return b == 'x' ? 3 : b == 'p' ? 5 : -1;
    case 's': return b == 'p' ? 4 : b == 'i' ? 6 : -1;
    default: return -1;
  }
}

// The names taken here: rax..r15, eax..r15d, al/cl/dl/bl and xmm0..xmm15,
// with the codes the general reader gives them (their size does not change
// any encoding of the forms below). Anything else is left to it.
int register_code(const char* n, size_t len) {
  // The length is settled first, so that each case reads only characters that belong to the name.
  switch (len) {
    case 2:
      if (n[0] == 'r' && (n[1] == '8' || n[1] == '9')) return n[1] - '0';
      // Only these four byte registers are taken; "sil" or "r8b" falls through to -1.
      if (n[1] == 'l') {
        switch (n[0]) {
          case 'a': return 0;
          case 'c': return 1;
          case 'd': return 2;
          case 'b': return 3;
          default: return -1;
        }
      }
      return -1;
    case 3:
      if (n[0] == 'r' || n[0] == 'e') {
        // The same stems serve both widths: "rax" and "eax" both give 0.
        if (const int k = stem(n[1], n[2]); k >= 0) return k;
      }
      // Past the stems only names in 'r' remain, as the numbered registers have no 'e' form.
      if (n[0] != 'r') return -1;
      if ((n[1] == '8' || n[1] == '9') && n[2] == 'd') return n[1] - '0';
      if (n[1] == '1' && n[2] >= '0' && n[2] <= '5') return 10 + (n[2] - '0');
      return -1;
    case 4:
      if (n[0] == 'r' && n[1] == '1' && n[2] >= '0' && n[2] <= '5' && n[3] == 'd') return 10 + (n[2] - '0');
      if (n[0] == 'x' && n[1] == 'm' && n[2] == 'm' && is_digit(n[3])) return 16 + (n[3] - '0');
      return -1;
    case 5:
      // 26 is 16 + 10, so "xmm12" gives 26 + 2 = 28. Without the bound on the last digit "xmm16"
      // would get a code outside the xmm range.
      if (n[0] == 'x' && n[1] == 'm' && n[2] == 'm' && n[3] == '1' && n[4] >= '0' && n[4] <= '5')
        return 26 + (n[4] - '0');
      return -1;
    default: return -1;
  }
}

// Character classes, one table load per test.
enum : uint8_t { kMnemonic = 1, kAlnum = 2, kDigit = 4 };
// Upper case is in no mnemonic class, so a mnemonic such as "MOVQ" is refused.
constexpr std::array<uint8_t, 256> kClass = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[c] |= kMnemonic | kAlnum;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] |= kAlnum;
  for (int c = '0'; c <= '9'; ++c) t[c] |= kMnemonic | kAlnum | kDigit;
  return t;
}();
// The cast keeps a byte of 128 or more from becoming a negative index.
bool in_class(char c, uint8_t bits) { return (kClass[static_cast<unsigned char>(c)] & bits) != 0; }

// Reads "\t<mnemonic>\t<op>, <op>" the way the general reader does; false
// for anything else. With `kTerminated` the byte just past the line is its
// "\n" (or a dropped "\r"), which no test below accepts: it stops every
// scan as the end would, so no byte needs a bounds check.
template <bool kTerminated>
class Reader {
 public:
  explicit Reader(std::string_view s) : p_(s.data()), end_(s.data() + s.size()) {}

  // On false the outputs may be half filled and must not be used.
  bool line(uint64_t& mnemonic, Op& a, Op& b) {
    if (at() != '\t') return false;
    ++p_;
    // Up to 8 lower-case letters and digits, packed first byte lowest.
    uint64_t key = 0;
    unsigned n = 0;
    for (char c = at(); in_class(c, kMnemonic); c = at()) {
      // A ninth character would need a shift by 64 bits, which is undefined.
      if (n == 8) return false;
      // "movq" becomes 0x71766F6D, the same packing that `key` does for the case labels.
      key |= static_cast<uint64_t>(static_cast<unsigned char>(c)) << (8 * n++);
      ++p_;
    }
    if (n == 0 || at() != '\t') return false;
    ++p_;
    mnemonic = key;
    if (!operand(a) || at() != ',') return false;
    ++p_;
    if (at() == ' ') ++p_;
    // The whole line must be used up, so a third operand, a comment or a trailing blank sends it
    // back as not handled.
    return operand(b) && p_ == end_;
  }

 private:
  char at() const {
    // Here the byte just past the line is read, so it must exist. The other variant gives '\0' at
    // the end, which no test accepts either.
    if constexpr (kTerminated) return *p_;
    return p_ < end_ ? *p_ : '\0';
  }

  // '%' and a name; `len` is the name's length.
  bool reg(uint8_t& r, size_t& len) {
    // Steps over the '%', which the caller has already seen.
    const char* start = ++p_;
    while (in_class(at(), kAlnum)) ++p_;
    len = static_cast<size_t>(p_ - start);
    const int k = register_code(start, len);
    if (k < 0) return false;
    r = static_cast<uint8_t>(k);
    return true;
  }
  // An optional '-' and 1 to 18 decimal digits, as the general reader's
  // quick form reads them.
  bool number(int64_t& v) {
    const bool neg = at() == '-';
    if (neg) ++p_;
    const char* start = p_;
    // Unsigned, so that an overlong run of digits wraps without undefined behaviour; the count
    // below then refuses it.
    uint64_t u = 0;
    for (char c = at(); in_class(c, kDigit); c = at()) {
      u = u * 10 + static_cast<uint64_t>(c - '0');
      ++p_;
    }
    const auto n = p_ - start;
    // 18 digits stay under 10^18 and so fit an int64_t. Of "0x10" just the 0 is read, and the
    // caller then stops at the 'x'.
    if (n == 0 || n > 18) return false;
    // Negated while unsigned: "-8" becomes 2^64 - 8, which the cast turns into -8.
    if (neg) u = 0 - u;
    v = static_cast<int64_t>(u);
    return true;
  }
  // "(%reg)" with a 64-bit general base: "rax".."rdi", "r8".."r15".
  bool base(Op& op) {
    if (at() != '(') return false;
    ++p_;
    if (at() != '%') return false;
    uint8_t r;
    size_t len;
    // Requiring ')' right after the name keeps out an index or a scale, as in "(%rax,%rbx,4)".
    if (!reg(r, len) || !is_gpr(r) || at() != ')') return false;
    // Every name taken has 2 to 5 bytes, just before the read position.
    const char* name = p_ - len;
    // A register code does not tell the width, so the spelling is looked at again. The tests leave
    // out "eax" by its first letter, "r8d" by its last and "r10d" by its length; a 32-bit base
    // would need a prefix that is not written here.
    if (name[0] != 'r' || !(len == 2 || (len == 3 && name[2] != 'd'))) return false;
    ++p_;
    op.kind = Op::Mem;
    op.reg = r;
    return true;
  }

  bool operand(Op& op) {
    const char c = at();
    if (c == '%') {
      op.kind = Op::Reg;
      size_t len;
      return reg(op.reg, len);
    }
    if (c == '$') {
      ++p_;
      op.kind = Op::Imm;
      return number(op.value);
    }
    if (c == '(') {
      op.value = 0;
      return base(op);
    }
    // A number must be followed by a base, so a bare absolute address is refused.
    if (c == '-' || in_class(c, kDigit)) return number(op.value) && base(op);
    return false;
  }

  const char* p_;
  const char* end_;
};

// Constant at compile time, so that mnemonics can be case labels. It must pack as Reader::line
// does and takes at most 8 characters.
constexpr uint64_t key(const char* s) {
  uint64_t k = 0;
  for (unsigned i = 0; s[i]; ++i) k |= static_cast<uint64_t>(static_cast<unsigned char>(s[i])) << (8 * i);
  return k;
}

// Appends without checking for room, so a new form must fit in kMaxBytes. The longest one now is
// 12 bytes: REX, opcode, ModRM, SIB, a 4-byte displacement and a 4-byte immediate.
class Writer {
 public:
  explicit Writer(uint8_t* out) : p_(out) {}
  size_t size() const { return n_; }

  void byte(uint8_t b) { p_[n_++] = b; }
  // Writes the low `n` bytes, lowest first, and drops the rest; the caller has to know that the
  // value fits. With `n` 1, -8 becomes F8.
  void imm(int64_t v, int n) {
    for (int i = 0; i < n; ++i) byte(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
  }
  // Without any bit set the prefix is left out unless forced. A 64-bit operation with r8 to r15 in
  // the rm field gives 0x49.
  void rex(bool w, bool r, bool b, bool force) {
    const auto v = static_cast<uint8_t>(0x40 | w << 3 | r << 2 | b);
    if (v != 0x40 || force) byte(v);
  }
  void prefix(int p) {
    if (p >= 0) byte(static_cast<uint8_t>(p));
  }
  void opcode(uint16_t op) {
    // Two-byte opcodes are given as one number: 0x0FB6 goes out as 0F B6.
    if (op > 0xFF) byte(static_cast<uint8_t>(op >> 8));
    byte(static_cast<uint8_t>(op));
  }
  // [prefix] [REX] opcode ModRM(11, reg, rm); `reg` is a register code or a digit.
  void reg_reg(int pfx, bool w, uint16_t op, uint8_t reg, uint8_t rm, bool force = false) {
    // The order is fixed: REX counts only when it comes right before the opcode, so F2 or F3 must
    // precede it.
    prefix(pfx);
    rex(w, ext(reg), ext(rm), force);
    opcode(op);
    // "movq %rax, %rbx" has reg 0 and rm 3, so this byte is C3 and the whole is 48 89 C3.
    byte(static_cast<uint8_t>(0xC0 | low3(reg) << 3 | low3(rm)));
  }
  // The digit extends the opcode from ModRM's reg field and is below 8, so it needs no REX bit.
  // "subq $8, %rsp" has digit 5 and rm 4, which gives EC in 48 83 EC 08.
  void digit_reg(bool w, uint16_t op, uint8_t digit, uint8_t rm) {
    rex(w, false, ext(rm), false);
    opcode(op);
    byte(static_cast<uint8_t>(0xC0 | digit << 3 | low3(rm)));
  }
  // [prefix] [REX] opcode ModRM [SIB] [disp]; false for a displacement
  // beyond 32 bits (an error the general path reports).
  bool mem(int pfx, bool w, uint16_t op, uint8_t reg_bits, bool reg_ext, const Op& m, bool force = false) {
    const int64_t disp = m.value;
    // Tested before the first byte, so a refusal leaves nothing written.
    if (!fits_i32(disp)) return false;
    prefix(pfx);
    rex(w, reg_ext, ext(m.reg), force);
    opcode(op);
    const uint8_t b = low3(m.reg);
    const auto rm = static_cast<uint8_t>((reg_bits & 7) << 3 | b);
    // Picks the shortest displacement: none, one byte or four. With base bits 5 (rbp, r13) the
    // form without displacement would mean an address relative to RIP, so a zero is written out as
    // one byte. "-8(%rbp)" takes the one-byte form and ends in F8.
    const uint8_t mod = disp == 0 && b != 5 ? 0x00 : fits_i8(disp) ? 0x40 : 0x80;
    byte(static_cast<uint8_t>(mod | rm));
    if (b == 4) byte(0x24);  // rsp and r12 as base need a SIB byte
    if (mod == 0x40) imm(disp, 1);
    else if (mod == 0x80) imm(disp, 4);
    return true;
  }
  bool mem_reg(int pfx, bool w, uint16_t op, uint8_t reg, const Op& m, bool force = false) {
    return mem(pfx, w, op, low3(reg), ext(reg), m, force);
  }

 private:
  uint8_t* p_;
  size_t n_ = 0;
};

constexpr int kNoPrefix = -1;

// movl / movq.
bool mov(Writer& o, bool w, const Op& src, const Op& dst) {
  if (src.kind == Op::Reg && dst.kind == Op::Reg) {
    if (!is_gpr(src.reg) || !is_gpr(dst.reg)) return false;
    // Opcode 89 has the source in the reg field and the destination in rm; 8B, used for loads, is
    // the other way round.
    o.reg_reg(kNoPrefix, w, 0x89, src.reg, dst.reg);
    return true;
  }
  if (src.kind == Op::Mem && dst.kind == Op::Reg) return is_gpr(dst.reg) && o.mem_reg(kNoPrefix, w, 0x8B, dst.reg, src);
  if (src.kind == Op::Reg && dst.kind == Op::Mem) return is_gpr(src.reg) && o.mem_reg(kNoPrefix, w, 0x89, src.reg, dst);
  if (src.kind == Op::Imm && dst.kind == Op::Reg) {
    if (!is_gpr(dst.reg)) return false;
    // Writing a 32-bit register clears its upper half, so four bytes of immediate are enough.
    // "movl $1, %r8d" gives 41 B8 01 00 00 00.
    if (!w) {
      o.rex(false, false, ext(dst.reg), false);
      o.byte(static_cast<uint8_t>(0xB8 + low3(dst.reg)));
      o.imm(src.value, 4);
    } else if (fits_i32(src.value)) {
      // The processor sign-extends these four bytes, so the instruction takes 7 bytes in place of
      // 10.
      o.digit_reg(true, 0xC7, 0, dst.reg);
      o.imm(src.value, 4);
    } else {
      // Only values beyond 32 signed bits come here: 2147483648 is the first positive one, and it
      // is stored in full.
      o.rex(true, false, ext(dst.reg), false);
      o.byte(static_cast<uint8_t>(0xB8 + low3(dst.reg)));
      o.imm(src.value, 8);
    }
    return true;
  }
  if (src.kind == Op::Imm && dst.kind == Op::Mem) {
    // A 64-bit store has no form with an 8-byte immediate, so a larger value is not handled.
    if (w && !fits_i32(src.value)) return false;
    if (!o.mem(kNoPrefix, w, 0xC7, 0, false, dst)) return false;
    o.imm(src.value, 4);
    return true;
  }
  return false;
}

// add, or, and, sub, xor, cmp with their opcode digit `d`.
bool alu(Writer& o, uint8_t d, bool w, const Op& src, const Op& dst) {
  // The opcodes of the family lie 8 apart: + 1 is register to register or memory, + 3 is memory to
  // register, + 5 is an immediate to rax or eax. For sub, digit 5, the base is 0x28 and the first
  // form is 0x29.
  const auto base = static_cast<uint8_t>(d * 8);
  if (src.kind == Op::Reg && dst.kind != Op::Imm) {
    if (!is_gpr(src.reg)) return false;
    if (dst.kind == Op::Reg) {
      if (!is_gpr(dst.reg)) return false;
      o.reg_reg(kNoPrefix, w, base + 1, src.reg, dst.reg);
      return true;
    }
    return o.mem_reg(kNoPrefix, w, base + 1, src.reg, dst);
  }
  if (src.kind == Op::Mem && dst.kind == Op::Reg) return is_gpr(dst.reg) && o.mem_reg(kNoPrefix, w, base + 3, dst.reg, src);
  if (src.kind == Op::Imm && dst.kind != Op::Imm) {
    if (w && !fits_i32(src.value)) return false;
    // The one-byte immediate is sign-extended by the processor, so 127 qualifies and 128 needs
    // four bytes.
    const bool short_imm = fits_i8(src.value);
    if (dst.kind == Op::Reg) {
      if (!is_gpr(dst.reg)) return false;
      if (short_imm) {
        o.digit_reg(w, 0x83, d, dst.reg);
        o.imm(src.value, 1);
      } else if (dst.reg == 0) {
        // Register 0 has a form without ModRM, one byte shorter: "addq $1000, %rax" gives 48 05 E8
        // 03 00 00. It comes after the one-byte case, which is shorter still.
        o.rex(w, false, false, false);
        o.byte(static_cast<uint8_t>(base + 5));
        o.imm(src.value, 4);
      } else {
        o.digit_reg(w, 0x81, d, dst.reg);
        o.imm(src.value, 4);
      }
      return true;
    }
    // Address bytes come before the immediate, so `mem` must succeed first.
    if (!o.mem(kNoPrefix, w, short_imm ? 0x83 : 0x81, d, false, dst)) return false;
    o.imm(src.value, short_imm ? 1 : 4);
    return true;
  }
  return false;
}

// movz/movs and movslq: general register or memory source, general register destination.
bool movx(Writer& o, bool w, uint16_t op, bool byte_src, const Op& src, const Op& dst) {
  if (dst.kind != Op::Reg || !is_gpr(dst.reg)) return false;
  if (src.kind == Op::Reg) {
    if (!is_gpr(src.reg)) return false;
    // Here the destination is in the reg field and the source in rm, the reverse of a plain store.
    // Codes 4 to 7 as a byte source force a REX, without which the processor would read ah, ch, dh
    // or bh.
    o.reg_reg(kNoPrefix, w, op, dst.reg, src.reg, byte_src && byte_rex(src.reg));
    return true;
  }
  return src.kind == Op::Mem && o.mem_reg(kNoPrefix, w, op, dst.reg, src);
}

// movsd (F2) / movss (F3).
bool mov_fp(Writer& o, uint8_t pfx, const Op& src, const Op& dst) {
  // Opcode 0F10 covers loads and moves between registers, with the destination in the reg field;
  // 0F11 is the store. A general register on either side is refused.
  if (dst.kind == Op::Reg && src.kind != Op::Imm) {
    if (!is_xmm(dst.reg)) return false;
    if (src.kind == Op::Reg) {
      if (!is_xmm(src.reg)) return false;
      o.reg_reg(pfx, false, 0x0F10, dst.reg, src.reg);
      return true;
    }
    return o.mem_reg(pfx, false, 0x0F10, dst.reg, src);
  }
  if (src.kind == Op::Reg && dst.kind == Op::Mem) return is_xmm(src.reg) && o.mem_reg(pfx, false, 0x0F11, src.reg, dst);
  return false;
}

bool reg_pair(const Op& a, const Op& b) {
  return a.kind == Op::Reg && b.kind == Op::Reg && is_gpr(a.reg) && is_gpr(b.reg);
}

}  // namespace

// Pass `terminated` as true only when the byte after the line can be read and is its line end;
// otherwise the reader checks bounds at each byte.
size_t encode(std::string_view line, bool terminated, uint8_t (&out)[kMaxBytes]) {
  uint64_t mn = 0;
  Op a, b;
  if (!(terminated ? Reader<true>(line).line(mn, a, b) : Reader<false>(line).line(mn, a, b))) return 0;
  Writer o(out);
  bool ok = false;
  switch (mn) {
    case key("movq"): ok = mov(o, true, a, b); break;
    case key("movl"): ok = mov(o, false, a, b); break;
    case key("movslq"): ok = movx(o, true, 0x63, false, a, b); break;
    case key("movzbq"): ok = movx(o, true, 0x0FB6, true, a, b); break;
    case key("movzbl"): ok = movx(o, false, 0x0FB6, true, a, b); break;
    case key("movzwq"): ok = movx(o, true, 0x0FB7, false, a, b); break;
    case key("movzwl"): ok = movx(o, false, 0x0FB7, false, a, b); break;
    case key("movsbq"): ok = movx(o, true, 0x0FBE, true, a, b); break;
    case key("movsbl"): ok = movx(o, false, 0x0FBE, true, a, b); break;
    case key("movswq"): ok = movx(o, true, 0x0FBF, false, a, b); break;
    case key("movswl"): ok = movx(o, false, 0x0FBF, false, a, b); break;
    // The second argument is both the ModRM digit and the source of the opcode base in `alu`.
    // Digits 2 and 3 have no mnemonic here.
    case key("addq"): ok = alu(o, 0, true, a, b); break;
    case key("orq"): ok = alu(o, 1, true, a, b); break;
    case key("andq"): ok = alu(o, 4, true, a, b); break;
    case key("subq"): ok = alu(o, 5, true, a, b); break;
    case key("xorq"): ok = alu(o, 6, true, a, b); break;
    case key("cmpq"): ok = alu(o, 7, true, a, b); break;
    case key("addl"): ok = alu(o, 0, false, a, b); break;
    case key("orl"): ok = alu(o, 1, false, a, b); break;
    case key("andl"): ok = alu(o, 4, false, a, b); break;
    case key("subl"): ok = alu(o, 5, false, a, b); break;
    case key("xorl"): ok = alu(o, 6, false, a, b); break;
    case key("cmpl"): ok = alu(o, 7, false, a, b); break;
    case key("leaq"):
      // leaq uses the same address bytes as a load but needs a memory source, so two registers are
      // refused.
      ok = a.kind == Op::Mem && b.kind == Op::Reg && is_gpr(b.reg) && o.mem_reg(kNoPrefix, true, 0x8D, b.reg, a);
      break;
    case key("movsd"): ok = mov_fp(o, 0xF2, a, b); break;
    case key("movss"): ok = mov_fp(o, 0xF3, a, b); break;
    case key("imull"):
    case key("imulq"):
      // The assignment is meant: `ok` keeps the result of the check. 0FAF multiplies into its reg
      // field, so the destination `b` goes first.
      if ((ok = reg_pair(a, b))) o.reg_reg(kNoPrefix, mn == key("imulq"), 0x0FAF, b.reg, a.reg);
      break;
    case key("testb"):
    case key("testl"):
    case key("testq"):
      if ((ok = reg_pair(a, b))) {
        const bool byte = mn == key("testb");
        // Only testb can need the forced REX, and for either operand: code 6 has to mean sil and
        // not dh.
        o.reg_reg(kNoPrefix, mn == key("testq"), byte ? 0x84 : 0x85, a.reg, b.reg,
                  byte && (byte_rex(a.reg) || byte_rex(b.reg)));
      }
      break;
    default: break;
  }
  // An unknown mnemonic leaves `ok` false, just as refused operands do, and the caller sees 0 for
  // both.
  return ok ? o.size() : 0;
}

}  // namespace as::fast_line
