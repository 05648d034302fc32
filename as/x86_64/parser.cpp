#include "as/x86_64/parser.h"

#include "as/line.h"

#include <array>
#include <cstring>
#include <limits>
#include <tuple>

#include "common/unicode.h"

namespace as::x86_64::parser {

using namespace ::as::line;

using types::Directive;
using types::DirectiveView;
using types::DisplacementView;
using types::MemOperandView;
using types::OperandView;
using types::ParsedLine;
using types::ParsedLineView;
using types::Register;
using types::RegSize;
using types::SizedReg;

// GNU's pseudo-prefix for a jump with a 32-bit field: the code generator
// writes it before every jump ("{disp32} jmp .L3").
constexpr std::string_view kDisp32 = "{disp32}";

namespace {

// Non-ASCII characters of the numeric categories (decimal digits, letter
// numbers, other numbers) in the blocks where they occur; such a character
// starts a number that then fails to read.
bool is_unicode_numeric(uint32_t cp) {
  static const uint32_t ranges[][2] = {
      {0x00B2, 0x00B3},   {0x00B9, 0x00B9},   {0x00BC, 0x00BE},   {0x0660, 0x0669},   {0x06F0, 0x06F9},
      {0x07C0, 0x07C9},   {0x0966, 0x096F},   {0x09E6, 0x09EF},   {0x09F4, 0x09F9},   {0x0A66, 0x0A6F},
      {0x0AE6, 0x0AEF},   {0x0B66, 0x0B6F},   {0x0B72, 0x0B77},   {0x0BE6, 0x0BF2},   {0x0C66, 0x0C6F},
      {0x0C78, 0x0C7E},   {0x0CE6, 0x0CEF},   {0x0D58, 0x0D5E},   {0x0D66, 0x0D78},   {0x0DE6, 0x0DEF},
      {0x0E50, 0x0E59},   {0x0ED0, 0x0ED9},   {0x0F20, 0x0F33},   {0x1040, 0x1049},   {0x1090, 0x1099},
      {0x1369, 0x137C},   {0x16EE, 0x16F0},   {0x17E0, 0x17E9},   {0x17F0, 0x17F9},   {0x1810, 0x1819},
      {0x1946, 0x194F},   {0x19D0, 0x19DA},   {0x1A80, 0x1A89},   {0x1A90, 0x1A99},   {0x1B50, 0x1B59},
      {0x1BB0, 0x1BB9},   {0x1C40, 0x1C49},   {0x1C50, 0x1C59},   {0x2070, 0x2070},   {0x2074, 0x2079},
      {0x2080, 0x2089},   {0x2150, 0x2182},   {0x2185, 0x2189},   {0x2460, 0x249B},   {0x24EA, 0x24FF},
      {0x2776, 0x2793},   {0x2CFD, 0x2CFD},   {0x3007, 0x3007},   {0x3021, 0x3029},   {0x3038, 0x303A},
      {0x3192, 0x3195},   {0x3220, 0x3229},   {0x3248, 0x324F},   {0x3251, 0x325F},   {0x3280, 0x3289},
      {0x32B1, 0x32BF},   {0xA620, 0xA629},   {0xA6E6, 0xA6EF},   {0xA830, 0xA835},   {0xA8D0, 0xA8D9},
      {0xA900, 0xA909},   {0xA9D0, 0xA9D9},   {0xA9F0, 0xA9F9},   {0xAA50, 0xAA59},   {0xABF0, 0xABF9},
      {0xFF10, 0xFF19},   {0x10107, 0x10133}, {0x10140, 0x10178}, {0x1D7CE, 0x1D7FF}, {0x1F100, 0x1F10C},
  };
  for (const auto& r : ranges)
    if (cp >= r[0] && cp <= r[1]) return true;
  return false;
}

}  // namespace

namespace {

// The x86-64 spellings of the shared directives.
using DK = directive::Kind;
constexpr directive::Spelling kSpellings[] = {
    {"globl", DK::Global}, {"quad", DK::Data8}, {"align", DK::Balign}, {"text", DK::Text}, {"data", DK::Data},
    {"bss", DK::Bss}, {"section", DK::Section}, {"global", DK::Global}, {"zero", DK::Zero}, {"byte", DK::Data1},
    {"value", DK::Data2}, {"long", DK::Data4}, {"string", DK::String},
};
// ".quad sym", ".quad sym+8", ".quad sym-8": an address to relocate.
directive::Status read_address(std::string_view arg, DirectiveView& d, bool& read) {
  return directive::read_gnu_address(arg, "quad", d, read);
}

}  // namespace

const directive::Dialect kDialect{kSpellings, std::size(kSpellings), read_address};

Res<DirectiveView> parse_directive(std::string_view line, std::string& scratch) {
  DirectiveView d;
  if (auto st = directive::parse(line, kDialect, d, scratch); !st) return fail(std::move(st.error()));
  return d;
}

Res<Directive> parse_directive(std::string_view line) {
  std::string scratch;
  auto d = parse_directive(line, scratch);
  if (!d) return fail(std::move(d.error()));
  return directive::owned(*d);
}

namespace {

// `parse_integer_prefix` in place. Up to 18 decimal digits cannot overflow
// and are read here; every other form goes through `parse_integer`.
Status read_integer_prefix(std::string_view text, int64_t& value, std::string_view& rest) {
  std::string_view t = trim_start(text);
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  size_t digits_start = i;
  bool hex = false;
  if (i + 1 < t.size() && t[i] == '0' && t[i + 1] == 'x') {
    hex = true;
    i += 2;
    while (i < t.size() && is_hex(t[i])) ++i;
  } else {
    while (i < t.size() && is_digit(t[i])) ++i;
  }
  if (i == digits_start) return fail_around("expected integer, got: '", t, "'");
  if (!hex && i - digits_start <= 18) {
    uint64_t v = 0;
    for (size_t k = digits_start; k < i; ++k) v = v * 10 + static_cast<uint64_t>(t[k] - '0');
    if (t[0] == '-') v = 0 - v;
    value = static_cast<int64_t>(v);
    rest = t.substr(i);
    return {};
  }
  auto v = parse_integer(t.substr(0, i));
  if (!v) return fail(std::move(v.error()));
  value = *v;
  rest = t.substr(i);
  return {};
}

}  // namespace

Res<std::pair<int64_t, std::string_view>> parse_integer_prefix(std::string_view text) {
  int64_t v;
  std::string_view rest;
  if (auto s = read_integer_prefix(text, v, rest); !s) return fail(std::move(s.error()));
  return std::pair<int64_t, std::string_view>{v, rest};
}

std::pair<std::string_view, std::string_view> parse_symbol_name(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_symbol_char(text[i])) ++i;
  return {text.substr(0, i), text.substr(i)};
}

namespace {

// Register names follow a few patterns, told apart by length and letters:
// no hashing. Position 0-7 of a legacy two-letter stem ("ax", "cx", "dx",
// "bx", "sp", "bp", "si", "di"), or -1: one table slot per pair of low five
// bits, holding the letters it stands for.
struct StemSlot {
  char a = 0, b = 0;
  int8_t k = -1;
};
constexpr size_t stem_slot(char a, char b) {
  return static_cast<size_t>(static_cast<unsigned char>(a) & 31) << 5 | (static_cast<unsigned char>(b) & 31);
}
constexpr std::array<StemSlot, 1024> kStems = [] {
  std::array<StemSlot, 1024> t{};
  const char* const stems[] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
  for (int k = 0; k < 8; ++k) t[stem_slot(stems[k][0], stems[k][1])] = StemSlot{stems[k][0], stems[k][1], static_cast<int8_t>(k)};
  return t;
}();
int legacy_stem(char a, char b) {
  const StemSlot& s = kStems[stem_slot(a, b)];
  return s.a == a && s.b == b ? s.k : -1;
}

// The size suffix of r8-r15: "d", "w", "b".
bool numbered_suffix(char c, RegSize& size) {
  switch (c) {
    case 'd': size = RegSize::B32; return true;
    case 'w': size = RegSize::B16; return true;
    case 'b': size = RegSize::B8; return true;
    default: return false;
  }
}

// rax..rdi, eax..edi, ax..di, al/cl/dl/bl, spl/bpl/sil/dil, rip, r8..r15
// with an optional d/w/b suffix, xmm0..xmm15.
bool find_register(std::string_view n, SizedReg& out) {
  const auto set = [&out](int code, RegSize size) {
    out = SizedReg{static_cast<Register>(code), size};
    return true;
  };
  RegSize size;
  switch (n.size()) {
    case 2: {
      if (n[0] == 'r' && (n[1] == '8' || n[1] == '9')) return set(n[1] - '0', RegSize::B64);
      if (n[1] == 'l') {
        switch (n[0]) {
          case 'a': return set(0, RegSize::B8);
          case 'c': return set(1, RegSize::B8);
          case 'd': return set(2, RegSize::B8);
          case 'b': return set(3, RegSize::B8);
          default: return false;
        }
      }
      const int k = legacy_stem(n[0], n[1]);
      return k >= 0 && set(k, RegSize::B16);
    }
    case 3: {
      if (n[0] == 'r') {
        if (const int k = legacy_stem(n[1], n[2]); k >= 0) return set(k, RegSize::B64);
        if (n[1] == 'i' && n[2] == 'p') return set(types::code(Register::Rip), RegSize::B64);
        if ((n[1] == '8' || n[1] == '9') && numbered_suffix(n[2], size)) return set(n[1] - '0', size);
        if (n[1] == '1' && n[2] >= '0' && n[2] <= '5') return set(10 + (n[2] - '0'), RegSize::B64);
        return false;
      }
      if (n[0] == 'e') {
        const int k = legacy_stem(n[1], n[2]);
        return k >= 0 && set(k, RegSize::B32);
      }
      if (n[2] == 'l') {
        const int k = legacy_stem(n[0], n[1]);
        return k >= 4 && set(k, RegSize::B8);
      }
      return false;
    }
    case 4:
      if (n[0] == 'r' && n[1] == '1' && n[2] >= '0' && n[2] <= '5' && numbered_suffix(n[3], size))
        return set(10 + (n[2] - '0'), size);
      if (n[0] == 'x' && n[1] == 'm' && n[2] == 'm' && is_digit(n[3]))
        return set(types::code(Register::Xmm0) + (n[3] - '0'), RegSize::B64);
      return false;
    case 5:
      if (n[0] == 'x' && n[1] == 'm' && n[2] == 'm' && n[3] == '1' && n[4] >= '0' && n[4] <= '5')
        return set(types::code(Register::Xmm0) + 10 + (n[4] - '0'), RegSize::B64);
      return false;
    default: return false;
  }
}

// Readers that fill their results in place: one line's operands are read
// without building a result record per operand.
Status read_register(std::string_view text, SizedReg& out, std::string_view& rest) {
  size_t i = 1;
  while (i < text.size() && is_alnum(text[i])) ++i;
  std::string_view name = text.substr(1, i - 1);
  if (!find_register(name, out)) return fail_around("unknown register: %", name, "");
  rest = text.substr(i);
  return {};
}

Status read_memory_operand(std::string_view text, std::optional<DisplacementView> disp, OperandView& op,
                           std::string_view& rest) {
  op = OperandView{};
  op.kind = OperandView::Kind::Memory;
  MemOperandView& m = op.mem;
  m.disp = disp;
  std::string_view t = trim_start(text.substr(1));
  auto expect_close_or_comma = [](std::string_view r) {
    return fail_around("expected ',' or ')' in memory operand, got: '", r, "'");
  };
  if (!t.empty() && t[0] == ')') {
    rest = t.substr(1);
    return {};
  }
  if (t.empty() || t[0] != '%') return fail_around("invalid memory operand: '", text, "'");
  SizedReg base;
  if (auto s = read_register(t, base, t); !s) return s;
  m.base = base;
  t = trim_start(t);
  if (!t.empty() && t[0] == ')') {
    rest = t.substr(1);
    return {};
  }
  if (t.empty() || t[0] != ',') return expect_close_or_comma(t);
  t = trim_start(t.substr(1));
  if (t.empty() || t[0] != '%')
    return fail_around("expected register after ',' in memory operand, got: '", t, "'");
  SizedReg index;
  if (auto s = read_register(t, index, t); !s) return s;
  m.index = index;
  t = trim_start(t);
  if (!t.empty() && t[0] == ')') {
    rest = t.substr(1);
    return {};
  }
  if (t.empty() || t[0] != ',') return expect_close_or_comma(t);
  int64_t scale;
  if (auto s = read_integer_prefix(t.substr(1), scale, t); !s) return s;
  // Only 1, 2, 4 and 8 are encoded; a value the byte cannot hold must not
  // wrap to one of them.
  if (scale < 0 || scale > 255) return fail("scale must be 1, 2, 4 or 8, got " + std::to_string(scale));
  m.scale = static_cast<uint8_t>(scale);
  t = trim_start(t);
  if (t.empty() || t[0] != ')') return fail_around("expected ')' in memory operand, got: '", t, "'");
  rest = t.substr(1);
  return {};
}

Status read_one_operand(std::string_view text, OperandView& op, std::string_view& rest) {
  std::string_view t = trim_start(text);
  // "*" marks an indirect branch, which has no encoding here: dropping it
  // would branch to the operand instead of through it.
  if (!t.empty() && t[0] == '*') return fail_around("indirect operand not supported: '", t, "'");
  char c = t.empty() ? '\0' : t[0];
  if (c == '$') {
    op = OperandView::make_imm(0);
    return read_integer_prefix(t.substr(1), op.imm, rest);
  }
  if (c == '%') {
    op = OperandView{};
    op.kind = OperandView::Kind::Register;
    return read_register(t, op.reg, rest);
  }
  if (c == '(') return read_memory_operand(t, std::nullopt, op, rest);
  bool numeric = c == '-' || is_digit(c);
  if (!numeric && !t.empty() && static_cast<unsigned char>(c) >= 0x80) {
    char32_t cp;
    common::unicode::decode_utf8(t, 0, cp);
    numeric = is_unicode_numeric(cp);
  }
  if (numeric) {
    int64_t v;
    std::string_view tail;
    if (auto s = read_integer_prefix(t, v, tail); !s) return s;
    std::string_view after = trim_start(tail);
    if (!after.empty() && after[0] == '(') {
      DisplacementView d;
      d.value = v;
      return read_memory_operand(after, d, op, rest);
    }
    op = OperandView::make_imm(v);
    rest = tail;
    return {};
  }
  auto [name, after] = parse_symbol_name(t);
  if (name.empty()) return fail_around("expected operand, got: '", t, "'");
  std::string_view next = trim_start(after);
  if (!next.empty() && next[0] == '(') {
    DisplacementView d;
    d.kind = DisplacementView::Kind::Symbol;
    d.symbol = name;
    return read_memory_operand(next, d, op, rest);
  }
  op = OperandView::make_label(name);
  rest = after;
  return {};
}

}  // namespace

Res<std::pair<SizedReg, std::string_view>> parse_register(std::string_view text) {
  SizedReg r;
  std::string_view rest;
  if (auto s = read_register(text, r, rest); !s) return fail(std::move(s.error()));
  return std::pair<SizedReg, std::string_view>{r, rest};
}

Res<std::pair<OperandView, std::string_view>> parse_memory_operand(std::string_view text,
                                                                   std::optional<DisplacementView> disp) {
  OperandView op;
  std::string_view rest;
  if (auto s = read_memory_operand(text, disp, op, rest); !s) return fail(std::move(s.error()));
  return std::pair<OperandView, std::string_view>{op, rest};
}

Res<std::pair<OperandView, std::string_view>> parse_one_operand(std::string_view text) {
  OperandView op;
  std::string_view rest;
  if (auto s = read_one_operand(text, op, rest); !s) return fail(std::move(s.error()));
  return std::pair<OperandView, std::string_view>{op, rest};
}

namespace {

std::string_view span(const char* p, const char* e) { return std::string_view(p, static_cast<size_t>(e - p)); }

// The operand forms the code generator writes ("%rax", "$-8", "-24(%rbp)",
// "(%rax)", ".L3", "sym(%rip)"), read straight from `p`; null when the
// operand has another form, or is followed by anything but ',' or the end,
// and `read_one_operand` reads it instead. What is read here is what that
// reader makes of the same text. With `kTerminated` the byte at `e` is the
// line's "\n" (or a dropped "\r"), which no test below accepts: it is read
// as the end would be, with no bounds check per byte.
template <bool kTerminated>
class FastOperand {
 public:
  FastOperand(const char* p, const char* e) : p_(p), e_(e) {}

  const char* read(OperandView& op) {
    const char c = at();
    bool ok;
    if (c == '%') {
      op.kind = OperandView::Kind::Register;
      ok = reg(op.reg);
    } else if (c == '$') {
      ++p_;
      op.kind = OperandView::Kind::Immediate;
      ok = number(op.imm);
    } else if (c == '(') {
      ok = base(op);
    } else if (c == '-' || is_digit(c)) {
      int64_t v;
      ok = number(v);
      if (ok && at() == '(') {
        ok = base(op, DisplacementView{DisplacementView::Kind::Literal, v, {}});
      } else {
        op.kind = OperandView::Kind::Immediate;
        op.imm = v;
      }
    } else if (is_alpha(c) || c == '_' || c == '.') {
      const char* start = p_;
      while (is_symbol_char(at())) ++p_;
      const std::string_view name = span(start, p_);
      if (at() == '(') {
        ok = base(op, DisplacementView{DisplacementView::Kind::Symbol, 0, name});
      } else {
        op.kind = OperandView::Kind::Label;
        op.label = name;
        ok = true;
      }
    } else {
      return nullptr;
    }
    return ok && (p_ == e_ || *p_ == ',') ? p_ : nullptr;
  }

 private:
  char at() const {
    if constexpr (kTerminated) return *p_;
    return p_ < e_ ? *p_ : '\0';
  }
  // '%' and a register name; the name ends where `read_register`'s does.
  bool reg(SizedReg& r) {
    const char* start = ++p_;
    while (is_alnum(at())) ++p_;
    // "rax".."rdi" and "eax".."edi", the names written most, without the
    // general lookup.
    if (p_ - start == 3 && (start[0] == 'r' || start[0] == 'e')) {
      if (const int k = legacy_stem(start[1], start[2]); k >= 0) {
        r = SizedReg{static_cast<Register>(k), start[0] == 'r' ? RegSize::B64 : RegSize::B32};
        return true;
      }
    }
    return find_register(span(start, p_), r);
  }
  // An optional '-' and 1 to 18 decimal digits, not a hex prefix: no
  // overflow is possible.
  bool number(int64_t& v) {
    const bool neg = at() == '-';
    if (neg) ++p_;
    const char* start = p_;
    uint64_t u = 0;
    while (is_digit(at())) u = u * 10 + static_cast<uint64_t>(*p_++ - '0');
    const auto n = p_ - start;
    if (n == 0 || n > 18 || at() == 'x') return false;
    v = static_cast<int64_t>(neg ? 0 - u : u);
    return true;
  }
  // "(%reg)", after an optional displacement.
  bool base(OperandView& op, std::optional<DisplacementView> disp = std::nullopt) {
    op.mem.disp = disp;
    ++p_;
    op.kind = OperandView::Kind::Memory;
    SizedReg r;
    if (at() != '%' || !reg(r) || at() != ')') return false;
    ++p_;
    op.mem.base = r;
    return true;
  }

  const char* p_;
  const char* const e_;
};

// The operands in [p, e), trimmed and not empty.
template <bool kTerminated>
[[gnu::always_inline]] inline Status read_operands(const char* p, const char* const e, std::vector<OperandView>& ops) {
  ops.clear();
  while (true) {
    OperandView& op = ops.emplace_back();
    const char* q = FastOperand<kTerminated>(p, e).read(op);
    if (!q) {
      op = OperandView{};
      std::string_view rest;
      if (auto s = read_one_operand(span(p, e), op, rest); !s) return s;
      q = rest.data();
    }
    if (q == e) break;
    if (*q != ',') {
      const std::string_view rest = trim_start(span(q, e));
      if (rest.empty()) break;
      if (rest[0] != ',') return fail_around("expected ',' or end of operands, got: '", rest, "'");
      q = rest.data();
    }
    ++q;
    // Operands are mostly separated by ", ".
    if (q < e && *q == ' ' && q + 1 < e && static_cast<unsigned char>(q[1]) > ' ' && static_cast<unsigned char>(q[1]) < 0x80) {
      p = q + 1;
      continue;
    }
    const std::string_view t = trim_start(span(q, e));
    if (t.empty()) break;
    p = t.data();
  }
  return {};
}

}  // namespace

Status parse_operand_list(std::string_view text, std::vector<OperandView>& ops) {
  return read_operands<false>(text.data(), text.data() + text.size(), ops);
}

Status parse_instruction(std::string_view line, ParsedLineView& out, bool terminated) {
  const char* p = line.data();
  const char* const e = p + line.size();
  // The mnemonic is the first word, split at ASCII white space.
  const auto word = [&]() {
    while (p < e && is_ascii_space(*p)) ++p;
    const char* start = p;
    while (p < e && !is_ascii_space(*p)) ++p;
    return span(start, p);
  };
  std::string_view mnemonic;
  if (e - p >= 8 && std::memcmp(p, kDisp32.data(), 8) == 0 && (e - p == 8 || is_ascii_space(p[8]))) {
    p += 8;
    mnemonic = kDisp32;
  } else {
    mnemonic = word();
  }
  if (mnemonic == kDisp32) {
    // Jumps always take a 32-bit field here, as this prefix asks of GNU as.
    mnemonic = word();
    if (mnemonic.empty() || mnemonic[0] != 'j')
      return fail_around("{disp32} must precede a jump, got: '", mnemonic, "'");
  }
  out.kind = ParsedLineView::Kind::Instruction;
  out.mnemonic = mnemonic;
  out.operands.clear();
  const std::string_view ops = trim(span(p, e));
  if (ops.empty()) return {};
  if (terminated && ops.end() == line.end()) return read_operands<true>(ops.data(), ops.data() + ops.size(), out.operands);
  return read_operands<false>(ops.data(), ops.data() + ops.size(), out.operands);
}

Status parse_line(std::string_view raw, ParsedLineView& out, std::string& scratch) {
  out.kind = ParsedLineView::Kind::Empty;
  out.name = {};
  out.mnemonic = {};
  out.operands.clear();
  out.directive = {};
  std::string_view text;
  switch (shape(raw, strip_comment, text)) {
    case Shape::Empty: return {};
    case Shape::Label:
      out.kind = ParsedLineView::Kind::Label;
      out.name = text;
      return {};
    case Shape::Directive:
      if (auto st = directive::parse(text, kDialect, out.directive, scratch); !st) return st;
      out.kind = ParsedLineView::Kind::Directive;
      return {};
    case Shape::Instruction: break;
  }
  return parse_instruction(text, out);
}

Res<ParsedLine> parse_line(std::string_view raw) {
  ParsedLineView view;
  std::string scratch;
  if (auto s = parse_line(raw, view, scratch); !s) return fail(std::move(s.error()));
  ParsedLine p;
  p.kind = static_cast<ParsedLine::Kind>(view.kind);
  p.name = std::string(view.name);
  p.mnemonic = std::string(view.mnemonic);
  p.operands.reserve(view.operands.size());
  for (const OperandView& op : view.operands) p.operands.push_back(types::owned(op));
  p.directive = directive::owned(view.directive);
  return p;
}

Res<std::vector<ParsedLine>> parse(std::string_view text) {
  std::vector<ParsedLine> lines;
  LineReader reader(text);
  std::string_view line;
  while (reader.next(line)) {
    auto p = parse_line(line);
    if (!p) return fail("line " + std::to_string(reader.number) + ": " + p.error());
    lines.push_back(std::move(*p));
  }
  return lines;
}

}  // namespace as::x86_64::parser
