#include "as/x86_64/fast_line.h"

#include <array>
#include <bit>
#include <cstring>

#include "as/x86_64/encoder.h"

namespace as::x86_64::fast_line {

namespace {

// Lines are read eight bytes at a time: a mnemonic or register name is
// the bytes before its delimiter, found with one word test, and looked up
// whole in a small table. The names and their delimiters are all ASCII.
uint64_t load8(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
// The first `n` (< 8) bytes of `w`, the rest cleared.
uint64_t low_bytes(uint64_t w, unsigned n) { return w & ((uint64_t{1} << (8 * n)) - 1); }
// Marks the bytes of `w` equal to `c` (the lowest mark is exact: a false
// one only ever follows a true one).
uint64_t marks(uint64_t w, char c) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  const uint64_t x = w ^ (kOnes * static_cast<unsigned char>(c));
  return (x - kOnes) & ~x & (kOnes << 7);
}
// The index of the first marked byte, 8 when none is.
unsigned first_mark(uint64_t m) { return m == 0 ? 8 : static_cast<unsigned>(std::countr_zero(m)) >> 3; }

constexpr uint64_t key(const char* s) {
  uint64_t k = 0;
  for (unsigned i = 0; s[i]; ++i) k |= static_cast<uint64_t>(static_cast<unsigned char>(s[i])) << (8 * i);
  return k;
}

// Open addressing over names packed into a word; built at compile time.
template <typename Entry, size_t N>
struct Table {
  static constexpr size_t slot(uint64_t k) { return static_cast<size_t>((k * 0x9E3779B97F4A7C15ULL) >> 50) & (N - 1); }
  constexpr void add(const char* name, Entry e) {
    e.key = key(name);
    size_t i = slot(e.key);
    while (slots[i].key != 0) i = (i + 1) & (N - 1);
    slots[i] = e;
  }
  // The entry of `k`, or an empty one (key 0, which no read name has).
  const Entry& find(uint64_t k) const {
    for (size_t i = slot(k);; i = (i + 1) & (N - 1)) {
      const Entry& e = slots[i];
      if (e.key == k || e.key == 0) return e;
    }
  }
  std::array<Entry, N> slots{};
};

// The register names taken here: rax..r15, eax..r15d, al/cl/dl/bl and
// xmm0..xmm15, with the codes the general reader gives them (0-15 general,
// 16-31 xmm; their size changes no encoding of the forms below). Anything
// else is left to the general reader.
struct Reg {
  uint64_t key = 0;
  uint8_t code = 0;
  bool base = false;  // a 64-bit general register: may be a memory base
};
constexpr auto kRegs = [] {
  Table<Reg, 128> t;
  const char* const q[] = {"rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi",
                           "r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15"};
  const char* const l[] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi",
                           "r8d", "r9d", "r10d", "r11d", "r12d", "r13d", "r14d", "r15d"};
  const char* const x[] = {"xmm0", "xmm1", "xmm2",  "xmm3",  "xmm4",  "xmm5",  "xmm6",  "xmm7",
                           "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15"};
  const char* const b[] = {"al", "cl", "dl", "bl"};
  for (uint8_t i = 0; i < 16; ++i) {
    t.add(q[i], Reg{0, i, true});
    t.add(l[i], Reg{0, i, false});
    t.add(x[i], Reg{0, static_cast<uint8_t>(16 + i), false});
  }
  for (uint8_t i = 0; i < 4; ++i) t.add(b[i], Reg{0, i, false});
  return t;
}();

// The register whose name is the first `n` bytes of `w`, or an empty entry.
const Reg& find_reg(uint64_t w, unsigned n) {
  static constexpr Reg kNone{};
  if (n < 2 || n > 5) return kNone;
  return kRegs.find(low_bytes(w, n));
}

enum class Form : uint8_t { None, Mov, Movx, Alu, Lea, MovFp, Imul, Test, Fixed, PushPop, Unary, Setcc, Jmp, Call, Jcc };

struct Mnemonic {
  uint64_t key = 0;
  Form form = Form::None;
  bool w = false;  // REX.W
  uint8_t a = 0;   // Movx, Fixed, PushPop, Jcc, Setcc: opcode; Alu, Unary: digit; MovFp: prefix; Test: size letter
  uint8_t b = 0;   // Movx: byte source; Fixed: second byte
};

// The encoder's mnemonics whose forms are taken here.
constexpr auto kMnemonics = [] {
  Table<Mnemonic, 256> t;
  t.add("movq", {0, Form::Mov, true});
  t.add("movl", {0, Form::Mov, false});
  t.add("movslq", {0, Form::Movx, true, 0x63, 0});
  t.add("movzbq", {0, Form::Movx, true, 0xB6, 1});
  t.add("movzbl", {0, Form::Movx, false, 0xB6, 1});
  t.add("movzwq", {0, Form::Movx, true, 0xB7, 0});
  t.add("movzwl", {0, Form::Movx, false, 0xB7, 0});
  t.add("movsbq", {0, Form::Movx, true, 0xBE, 1});
  t.add("movsbl", {0, Form::Movx, false, 0xBE, 1});
  t.add("movswq", {0, Form::Movx, true, 0xBF, 0});
  t.add("movswl", {0, Form::Movx, false, 0xBF, 0});
  const char* const alu_q[] = {"addq", "orq", "andq", "subq", "xorq", "cmpq"};
  const char* const alu_l[] = {"addl", "orl", "andl", "subl", "xorl", "cmpl"};
  const uint8_t digits[] = {0, 1, 4, 5, 6, 7};
  for (int i = 0; i < 6; ++i) {
    t.add(alu_q[i], {0, Form::Alu, true, digits[i]});
    t.add(alu_l[i], {0, Form::Alu, false, digits[i]});
  }
  t.add("leaq", {0, Form::Lea, true});
  t.add("movsd", {0, Form::MovFp, false, 0xF2});
  t.add("movss", {0, Form::MovFp, false, 0xF3});
  t.add("imull", {0, Form::Imul, false});
  t.add("imulq", {0, Form::Imul, true});
  t.add("testb", {0, Form::Test, false, 'b'});
  t.add("testl", {0, Form::Test, false, 'l'});
  t.add("testq", {0, Form::Test, true, 'q'});
  t.add("ret", {0, Form::Fixed, false, 0xC3});
  t.add("cltd", {0, Form::Fixed, false, 0x99});
  t.add("cdq", {0, Form::Fixed, false, 0x99});
  t.add("cqto", {0, Form::Fixed, true, 0x99});
  t.add("cqo", {0, Form::Fixed, true, 0x99});
  t.add("nop", {0, Form::Fixed, false, 0x90});
  t.add("ud2", {0, Form::Fixed, false, 0x0F, 0x0B});
  t.add("pushq", {0, Form::PushPop, false, 0x50});
  t.add("popq", {0, Form::PushPop, false, 0x58});
  t.add("negl", {0, Form::Unary, false, 3});
  t.add("negq", {0, Form::Unary, true, 3});
  t.add("divl", {0, Form::Unary, false, 6});
  t.add("divq", {0, Form::Unary, true, 6});
  t.add("idivl", {0, Form::Unary, false, 7});
  t.add("idivq", {0, Form::Unary, true, 7});
  for (const encoder::CondName& s : encoder::kSetNames)
    t.add(s.name, {0, Form::Setcc, false, static_cast<uint8_t>(0x90 + s.cc)});
  for (const encoder::CondName& j : encoder::kJumpNames)
    t.add(j.name, {0, Form::Jcc, false, static_cast<uint8_t>(0x80 + j.cc)});
  t.add("jmp", {0, Form::Jmp, false, 0xE9});
  t.add("call", {0, Form::Call, false, 0xE8});
  return t;
}();

// One operand as the fast path reads it.
struct Op {
  enum Kind : uint8_t { Reg, Mem, Imm };
  Kind kind = Imm;
  uint8_t reg = 0;    // Reg: register code (0-15 general, 16-31 xmm); Mem: the 64-bit base
  int64_t value = 0;  // Mem: displacement; Imm: the value
};

bool is_gpr(uint8_t r) { return r < 16; }
bool is_xmm(uint8_t r) { return r >= 16 && r < 32; }
bool ext(uint8_t r) { return (r & 8) != 0; }
uint8_t low3(uint8_t r) { return r & 7; }
bool fits_i32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }
bool fits_i8(int64_t v) { return v >= -128 && v <= 127; }
// spl, bpl, sil and dil exist only with a REX prefix.
bool byte_rex(uint8_t r) { return r >= 4 && r <= 7; }

// Character classes, one table load per test.
enum : uint8_t { kSymbolStart = 1, kLabelChar = 2, kSymbolChar = 4 };
constexpr std::array<uint8_t, 256> kClass = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kSymbolStart | kLabelChar | kSymbolChar;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kSymbolStart | kLabelChar | kSymbolChar;
  for (int c = '0'; c <= '9'; ++c) t[c] = kLabelChar | kSymbolChar;
  t['_'] = t['.'] = kSymbolStart | kLabelChar | kSymbolChar;
  t['@'] = kSymbolChar;
  return t;
}();
bool in_class(char c, uint8_t bits) { return (kClass[static_cast<unsigned char>(c)] & bits) != 0; }

// An optional '-' and 1 to 18 decimal digits, as the general reader's
// quick form reads them; the position past them, or nullptr. Reads at most
// 20 bytes.
const char* number(const char* q, int64_t& v) {
  const bool neg = *q == '-';
  q += neg;
  const char* const start = q;
  uint64_t u = 0;
  for (unsigned d; (d = static_cast<unsigned char>(*q) - unsigned{'0'}) < 10;) {
    u = u * 10 + d;
    if (++q - start > 18) return nullptr;
  }
  if (q == start) return nullptr;
  v = static_cast<int64_t>(neg ? 0 - u : u);
  return q;
}

// Reads "%reg", "$imm", "disp(%reg)" or "(%reg)" at `q`, which `delim` must
// end; the position past `delim`, or nullptr. Reads at most 32 bytes.
const char* operand(const char* q, char delim, Op& op) {
  const char c = *q;
  if (c == '%') {
    const uint64_t w = load8(q + 1);
    const unsigned n = first_mark(marks(w, delim));
    const Reg& r = find_reg(w, n);
    if (r.key == 0) return nullptr;
    op.kind = Op::Reg;
    op.reg = r.code;
    return q + n + 2;
  }
  if (c == '$') {
    q = number(q + 1, op.value);
    if (q == nullptr || *q != delim) return nullptr;
    op.kind = Op::Imm;
    return q + 1;
  }
  op.value = 0;
  if (c != '(') {
    q = number(q, op.value);
    if (q == nullptr || *q != '(') return nullptr;
  }
  if (q[1] != '%') return nullptr;
  const uint64_t w = load8(q + 2);
  const unsigned n = first_mark(marks(w, ')'));
  const Reg& r = find_reg(w, n);
  if (!r.base) return nullptr;
  q += n + 3;
  if (*q != delim) return nullptr;
  op.kind = Op::Mem;
  op.reg = r.code;
  return q + 1;
}

class Writer {
 public:
  explicit Writer(uint8_t* out) : p_(out) {}
  size_t size() const { return n_; }

  void byte(uint8_t b) { p_[n_++] = b; }
  void imm(int64_t v, int n) {
    for (int i = 0; i < n; ++i) byte(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
  }
  void rex(bool w, bool r, bool b, bool force) {
    const auto v = static_cast<uint8_t>(0x40 | w << 3 | r << 2 | b);
    if (v != 0x40 || force) byte(v);
  }
  void prefix(int p) {
    if (p >= 0) byte(static_cast<uint8_t>(p));
  }
  void opcode(uint16_t op) {
    if (op > 0xFF) byte(static_cast<uint8_t>(op >> 8));
    byte(static_cast<uint8_t>(op));
  }
  // [prefix] [REX] opcode ModRM(11, reg, rm); `reg` is a register code or a digit.
  void reg_reg(int pfx, bool w, uint16_t op, uint8_t reg, uint8_t rm, bool force = false) {
    prefix(pfx);
    rex(w, ext(reg), ext(rm), force);
    opcode(op);
    byte(static_cast<uint8_t>(0xC0 | low3(reg) << 3 | low3(rm)));
  }
  void digit_reg(bool w, uint16_t op, uint8_t digit, uint8_t rm, bool force = false) {
    rex(w, false, ext(rm), force);
    opcode(op);
    byte(static_cast<uint8_t>(0xC0 | digit << 3 | low3(rm)));
  }
  // [prefix] [REX] opcode ModRM [SIB] [disp]; false for a displacement
  // beyond 32 bits (an error the general path reports).
  bool mem(int pfx, bool w, uint16_t op, uint8_t reg_bits, bool reg_ext, const Op& m) {
    const int64_t disp = m.value;
    if (!fits_i32(disp)) return false;
    prefix(pfx);
    rex(w, reg_ext, ext(m.reg), false);
    opcode(op);
    const uint8_t b = low3(m.reg);
    const auto rm = static_cast<uint8_t>((reg_bits & 7) << 3 | b);
    const uint8_t mod = disp == 0 && b != 5 ? 0x00 : fits_i8(disp) ? 0x40 : 0x80;
    byte(static_cast<uint8_t>(mod | rm));
    if (b == 4) byte(0x24);  // rsp and r12 as base need a SIB byte
    if (mod == 0x40) imm(disp, 1);
    else if (mod == 0x80) imm(disp, 4);
    return true;
  }
  bool mem_reg(int pfx, bool w, uint16_t op, uint8_t reg, const Op& m) {
    return mem(pfx, w, op, low3(reg), ext(reg), m);
  }

 private:
  uint8_t* p_;
  size_t n_ = 0;
};

constexpr int kNoPrefix = -1;

// movl / movq.
bool mov(Writer& o, bool w, const Op& src, const Op& dst) {
  if (dst.kind == Op::Reg) {
    if (!is_gpr(dst.reg)) return false;
    if (src.kind == Op::Mem) return o.mem_reg(kNoPrefix, w, 0x8B, dst.reg, src);
    if (src.kind == Op::Reg) {
      if (!is_gpr(src.reg)) return false;
      o.reg_reg(kNoPrefix, w, 0x89, src.reg, dst.reg);
      return true;
    }
    if (!w) {
      o.rex(false, false, ext(dst.reg), false);
      o.byte(static_cast<uint8_t>(0xB8 + low3(dst.reg)));
      o.imm(src.value, 4);
    } else if (fits_i32(src.value)) {
      o.digit_reg(true, 0xC7, 0, dst.reg);
      o.imm(src.value, 4);
    } else {
      o.rex(true, false, ext(dst.reg), false);
      o.byte(static_cast<uint8_t>(0xB8 + low3(dst.reg)));
      o.imm(src.value, 8);
    }
    return true;
  }
  if (dst.kind != Op::Mem) return false;
  if (src.kind == Op::Reg) return is_gpr(src.reg) && o.mem_reg(kNoPrefix, w, 0x89, src.reg, dst);
  if (src.kind == Op::Imm) {
    if (w && !fits_i32(src.value)) return false;
    if (!o.mem(kNoPrefix, w, 0xC7, 0, false, dst)) return false;
    o.imm(src.value, 4);
    return true;
  }
  return false;
}

// add, or, and, sub, xor, cmp with their opcode digit `d`.
bool alu(Writer& o, uint8_t d, bool w, const Op& src, const Op& dst) {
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
    const bool short_imm = fits_i8(src.value);
    if (dst.kind == Op::Reg) {
      if (!is_gpr(dst.reg)) return false;
      if (short_imm) {
        o.digit_reg(w, 0x83, d, dst.reg);
        o.imm(src.value, 1);
      } else if (dst.reg == 0) {
        o.rex(w, false, false, false);
        o.byte(static_cast<uint8_t>(base + 5));
        o.imm(src.value, 4);
      } else {
        o.digit_reg(w, 0x81, d, dst.reg);
        o.imm(src.value, 4);
      }
      return true;
    }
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
    o.reg_reg(kNoPrefix, w, op, dst.reg, src.reg, byte_src && byte_rex(src.reg));
    return true;
  }
  return src.kind == Op::Mem && o.mem_reg(kNoPrefix, w, op, dst.reg, src);
}

// movsd (F2) / movss (F3).
bool mov_fp(Writer& o, uint8_t pfx, const Op& src, const Op& dst) {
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

// The two-operand forms; the byte count, 0 when the general path must take it.
size_t two_operands(const Mnemonic& m, const Op& a, const Op& b, uint8_t* out) {
  Writer o(out);
  bool ok = false;
  switch (m.form) {
    case Form::Mov: ok = mov(o, m.w, a, b); break;
    case Form::Movx: ok = movx(o, m.w, static_cast<uint16_t>(m.a == 0x63 ? 0x63 : 0x0F00 | m.a), m.b != 0, a, b); break;
    case Form::Alu: ok = alu(o, m.a, m.w, a, b); break;
    case Form::Lea:
      ok = a.kind == Op::Mem && b.kind == Op::Reg && is_gpr(b.reg) && o.mem_reg(kNoPrefix, true, 0x8D, b.reg, a);
      break;
    case Form::MovFp: ok = mov_fp(o, m.a, a, b); break;
    case Form::Imul:
      if ((ok = reg_pair(a, b))) o.reg_reg(kNoPrefix, m.w, 0x0FAF, b.reg, a.reg);
      break;
    case Form::Test:
      if ((ok = reg_pair(a, b))) {
        const bool byte = m.a == 'b';
        o.reg_reg(kNoPrefix, m.w, byte ? 0x84 : 0x85, a.reg, b.reg, byte && (byte_rex(a.reg) || byte_rex(b.reg)));
      }
      break;
    default: break;
  }
  return ok ? o.size() : 0;
}

// The one-operand forms on a general register.
size_t one_register(const Mnemonic& m, uint8_t r, uint8_t* out) {
  if (!is_gpr(r)) return 0;
  Writer o(out);
  switch (m.form) {
    case Form::PushPop:
      if (ext(r)) o.byte(0x41);
      o.byte(static_cast<uint8_t>(m.a + low3(r)));
      break;
    case Form::Unary: o.digit_reg(m.w, 0xF7, m.a, r); break;
    case Form::Setcc: o.digit_reg(false, static_cast<uint16_t>(0x0F00 | m.a), 0, r, byte_rex(r)); break;
    default: return 0;
  }
  return o.size();
}

// "name:" and its "\n".
size_t label(const char* p, Line& line) {
  if (!in_class(*p, kSymbolStart)) return 0;
  const char* const limit = p + kWindow - 2;
  const char* q = p + 1;
  while (in_class(*q, kLabelChar))
    if (++q == limit) return 0;
  if (q[0] != ':' || q[1] != '\n') return 0;
  line.kind = Line::Kind::Label;
  line.name = std::string_view(p, static_cast<size_t>(q - p));
  return static_cast<size_t>(q - p) + 2;
}

// jmp, jcc or call to the name at `q` that ends the line.
size_t branch(const Mnemonic& m, const char* p, const char* q, uint8_t* out, Line& line) {
  if (!in_class(*q, kSymbolStart)) return 0;
  const char* const start = q;
  const char* const limit = p + kWindow - 1;
  while (in_class(*++q, kSymbolChar))
    if (q == limit) return 0;
  if (*q != '\n') return 0;
  uint8_t n = 0;
  if (m.form == Form::Jcc) out[n++] = 0x0F;
  out[n++] = m.a;
  std::memset(out + n, 0, 4);
  line.kind = Line::Kind::Branch;
  line.size = static_cast<uint8_t>(n + 4);
  line.name = std::string_view(start, static_cast<size_t>(q - start));
  return static_cast<size_t>(q - p) + 1;
}

}  // namespace

size_t read(const char* p, uint8_t* out, Line& line) {
  if constexpr (std::endian::native != std::endian::little) return 0;
  if (*p != '\t') return label(p, line);
  // The mnemonic: up to 7 bytes ended by "\t" (operands follow) or "\n".
  const uint64_t w = load8(p + 1);
  const uint64_t tab = marks(w, '\t');
  const uint64_t end = marks(w, '\n');
  const unsigned n = first_mark(tab | end);
  if (n == 0 || n == 8) return 0;
  const Mnemonic& m = kMnemonics.find(low_bytes(w, n));
  if (m.form == Form::None) return 0;
  const char* q = p + 2 + n;
  if (first_mark(end) == n) {
    // No operands.
    if (m.form != Form::Fixed) return 0;
    size_t k = 0;
    if (m.w) out[k++] = 0x48;
    out[k++] = m.a;
    if (m.b) out[k++] = m.b;
    line.kind = Line::Kind::Code;
    line.size = static_cast<uint8_t>(k);
    return n + 2;
  }
  switch (m.form) {
    case Form::Jmp:
    case Form::Call:
    case Form::Jcc: return branch(m, p, q, out, line);
    case Form::PushPop:
    case Form::Unary:
    case Form::Setcc: {
      if (*q != '%') return 0;
      const uint64_t r = load8(q + 1);
      const unsigned len = first_mark(marks(r, '\n'));
      const Reg& reg = find_reg(r, len);
      if (reg.key == 0) return 0;
      const size_t size = one_register(m, reg.code, out);
      if (size == 0) return 0;
      line.kind = Line::Kind::Code;
      line.size = static_cast<uint8_t>(size);
      return static_cast<size_t>(q - p) + len + 2;
    }
    case Form::Fixed: return 0;
    default: break;
  }
  Op a, b;
  q = operand(q, ',', a);
  if (q == nullptr) return 0;
  q += *q == ' ';
  q = operand(q, '\n', b);
  if (q == nullptr) return 0;
  const size_t size = two_operands(m, a, b, out);
  if (size == 0) return 0;
  line.kind = Line::Kind::Code;
  line.size = static_cast<uint8_t>(size);
  return static_cast<size_t>(q - p);
}

size_t Memo::miss(const char* p, uint8_t* out, Line& line) {
  if (*p == '\t' && entries_.empty()) {
    entries_.resize(size_t{1} << kBits);
    return read(p, out, line);
  }
  return fast_line::read(p, out, line);
}

size_t Memo::store(const char* p, uint8_t* out, Line& line, Entry& e, const uint64_t (&k)[4]) {
  const size_t n = fast_line::read(p, out, line);
  if (n != 0 && line.kind == Line::Kind::Code) {
    std::memcpy(e.key, k, sizeof k);
    std::memcpy(e.bytes, out, kMaxBytes);
    e.size = line.size;
  }
  return n;
}

size_t encode(std::string_view text, bool, uint8_t (&out)[kMaxBytes]) {
  // A copy with its "\n" and room to read past it.
  char buf[2 * kWindow] = {};
  if (text.size() >= kWindow) return 0;
  std::memcpy(buf, text.data(), text.size());
  buf[text.size()] = '\n';
  Line line;
  const size_t n = read(buf, out, line);
  return n == text.size() + 1 && line.kind == Line::Kind::Code ? line.size : 0;
}

}  // namespace as::x86_64::fast_line
