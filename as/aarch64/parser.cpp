#include "as/aarch64/parser.h"

#include <array>
#include <limits>

#include "as/line.h"

namespace as::aarch64::parser {

// The GNU line helpers shared by the assemblers.
using as::line::fail_around;
using as::line::LineReader;
using as::line::parse_integer;
using as::line::parse_string_literal;
using as::line::split_first_word;
using as::line::trim;
using as::line::trim_start;
using as::line::try_parse_label;

using types::Directive;
using types::Operand;
using types::ParsedLine;

namespace {

// The shared character classes this reader asks about.
constexpr uint8_t kName = line::kAlpha | line::kDigit | line::kLabelPunct | line::kAt;
constexpr uint8_t kDigit = line::kDigit;
constexpr uint8_t kHex = line::kDigit | line::kHexLetter;
constexpr uint8_t kCommentOrString = line::kCommentOrQuote;
bool is(char c, uint8_t bits) { return line::in_class(c, bits); }
bool name_start(char c) { return is(c, kName) && !is(c, kDigit); }

[[gnu::noinline]] common::Err<std::string> fail(std::string msg) { return common::err(std::move(msg)); }

// A register number after its letter: one optional '+', then decimal
// digits, at most 255; false when the text does not read so.
bool register_number(std::string_view s, unsigned& n) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty() || s.size() > 3) {
    // Leading zeros may make a long but small number.
    while (s.size() > 1 && s[0] == '0') s.remove_prefix(1);
    if (s.empty() || s.size() > 3) return false;
  }
  unsigned v = 0;
  for (char c : s) {
    if (!is(c, kDigit)) return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v > 255) return false;
  n = v;
  return true;
}

// The general register a name spells ("x0".."x30", "w0".."w30").
bool gp_register(std::string_view name, unsigned& n, types::GpSize& size) {
  if (name.size() < 2 || (name[0] != 'x' && name[0] != 'w')) return false;
  if (!register_number(name.substr(1), n) || n > 30) return false;
  size = name[0] == 'x' ? types::GpSize::X : types::GpSize::W;
  return true;
}

// A name, classified: zero register, sp, general, floating-point,
// condition, shift or extend, or else a symbol.
void classify(std::string_view name, Operand& op) {
  op.text = name;
  unsigned n = 0;
  types::GpSize gp;
  switch (name[0]) {
    case 'x':
    case 'w':
      if (name.size() == 3 && name[1] == 'z' && name[2] == 'r') {
        op.kind = Operand::Kind::RegZr;
        op.size = static_cast<uint8_t>(name[0] == 'x' ? types::GpSize::X : types::GpSize::W);
        return;
      }
      if (gp_register(name, n, gp)) {
        op.kind = Operand::Kind::Reg;
        op.reg = static_cast<uint8_t>(n);
        op.size = static_cast<uint8_t>(gp);
        return;
      }
      break;
    case 's':
      if (name == "sp") {
        op.kind = Operand::Kind::RegSp;
        op.reg = 31;
        op.size = static_cast<uint8_t>(types::GpSize::X);
        return;
      }
      [[fallthrough]];
    case 'd':
      if (name.size() >= 2 && register_number(name.substr(1), n) && n <= 31) {
        op.kind = Operand::Kind::FpReg;
        op.reg = static_cast<uint8_t>(n);
        op.size = static_cast<uint8_t>(name[0] == 'd' ? types::FpSize::D : types::FpSize::S);
        return;
      }
      break;
    default: break;
  }
  if (auto c = types::condition_from_name(name)) {
    op.kind = Operand::Kind::Cond;
    op.cond = *c;
    return;
  }
  if (auto s = types::shift_from_name(name)) {
    op.kind = Operand::Kind::ShiftOp;
    op.shift = *s;
    op.shift_amount = -1;
    return;
  }
  op.kind = Operand::Kind::Symbol;
}

// "+{integer}" or "-{integer}" after a symbol's name: its addend. Only
// taken when a digit follows the sign, so that nothing else changes meaning.
Status read_addend(std::string_view& rest, int64_t& addend) {
  std::string_view t = trim_start(rest);
  if (t.size() < 2 || (t[0] != '+' && t[0] != '-')) return {};
  std::string_view after = trim_start(t.substr(1));
  if (after.empty() || !is(after[0], kDigit)) return {};
  auto v = parse_integer_prefix(after);
  if (!v) return fail(std::move(v.error()));
  const uint64_t u = static_cast<uint64_t>(v->first);
  addend = static_cast<int64_t>(t[0] == '-' ? 0 - u : u);
  rest = v->second;
  return {};
}

// The shift or extend of an index register: "lsl #3", "uxtw", "sxtw #2".
Status read_index_shift(std::string_view& t, Operand& op) {
  auto [name, after] = parse_name(t);
  auto s = types::shift_from_name(name);
  if (!s) return fail_around("expected shift or extend in memory operand, got: '", t, "'");
  op.shift = *s;
  after = trim_start(after);
  if (!after.empty() && after[0] == '#') {
    auto v = parse_integer_prefix(after.substr(1));
    if (!v) return fail(std::move(v.error()));
    if (v->first < 0 || v->first > 4) return fail("shift amount out of range in memory operand: " + std::to_string(v->first));
    op.shift_amount = static_cast<int8_t>(v->first);
    after = v->second;
  }
  t = trim_start(after);
  return {};
}

Status read_memory(std::string_view text, Operand& op, std::string_view& rest) {
  op.kind = Operand::Kind::Mem;
  std::string_view t = trim_start(text.substr(1));
  auto [base, after] = parse_name(t);
  unsigned n = 0;
  types::GpSize gp;
  if (base == "sp") {
    op.reg = 31;
    op.base_is_sp = true;
  } else if (gp_register(base, n, gp) && gp == types::GpSize::X) {
    op.reg = static_cast<uint8_t>(n);
  } else {
    return fail_around("expected base register in memory operand, got: '", base, "'");
  }
  t = trim_start(after);
  if (!t.empty() && t[0] == ',') {
    t = trim_start(t.substr(1));
    if (!t.empty() && t[0] == '#') {
      auto v = parse_integer_prefix(t.substr(1));
      if (!v) return fail(std::move(v.error()));
      op.value = v->first;
      t = trim_start(v->second);
    } else {
      // An index register: "[x9, x10]", "[x9, x10, lsl #3]", "[x9, w10, sxtw]".
      auto [index, tail] = parse_name(t);
      if (index.empty() || !gp_register(index, n, gp))
        return fail_around("expected #offset in memory operand, got: '", t, "'");
      op.index = static_cast<uint8_t>(n);
      op.index_size = static_cast<uint8_t>(gp);
      op.shift = gp == types::GpSize::X ? types::Shift::Lsl : types::Shift::Uxtw;
      t = trim_start(tail);
      if (!t.empty() && t[0] == ',') {
        t = trim_start(t.substr(1));
        if (auto st = read_index_shift(t, op); !st) return st;
      }
    }
    if (t.empty() || t[0] != ']') return fail_around("expected ']' in memory operand, got: '", t, "'");
  } else if (t.empty() || t[0] != ']') {
    return fail_around("expected ',' or ']' in memory operand, got: '", t, "'");
  }
  rest = t.substr(1);
  return {};
}

Res<uint64_t> parse_count(std::string_view arg, const char* directive) {
  std::string_view s = arg;
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  uint64_t v = 0;
  bool ok = !s.empty();
  for (char c : s) {
    if (!is(c, kDigit)) {
      ok = false;
      break;
    }
    const uint64_t d = static_cast<uint64_t>(c - '0');
    if (v > (std::numeric_limits<uint64_t>::max() - d) / 10) {
      ok = false;
      break;
    }
    v = v * 10 + d;
  }
  if (!ok) return fail(std::string("invalid ") + directive + " value: '" + std::string(arg) + "'");
  return v;
}

}  // namespace

std::string invalid_zero_message(std::string_view arg) { return "invalid .zero value: '" + std::string(trim(arg)) + "'"; }

std::pair<std::string_view, std::string_view> parse_name(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is(text[i], kName)) ++i;
  return {text.substr(0, i), text.substr(i)};
}

Res<std::pair<int64_t, std::string_view>> parse_integer_prefix(std::string_view text) {
  std::string_view t = trim_start(text);
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  const size_t body = i;
  if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
    i += 2;
    while (i < t.size() && is(t[i], kHex)) ++i;
  } else {
    while (i < t.size() && is(t[i], kDigit)) ++i;
  }
  if (i == body) return fail_around("expected integer, got: '", trim(t), "'");
  // Short decimals cannot overflow: read them in place.
  if (i - body <= 18 && is(t[body], kDigit) && (i - body < 2 || (t[body + 1] != 'x' && t[body + 1] != 'X'))) {
    int64_t v = 0;
    for (size_t k = body; k < i; ++k) v = v * 10 + (t[k] - '0');
    return std::pair<int64_t, std::string_view>{t[0] == '-' ? -v : v, t.substr(i)};
  }
  auto v = parse_integer(t.substr(0, i));
  if (!v) return fail(std::move(v.error()));
  return std::pair<int64_t, std::string_view>{*v, t.substr(i)};
}

std::string_view strip_comment(std::string_view line) {
  bool in_string = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // Most characters start neither a string nor a comment.
    if (!in_string && !is(c, kCommentOrString)) continue;
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '/') {
      if (i + 1 < line.size() && line[i + 1] == '/') return line.substr(0, i);
    } else if (c == '#') {
      if (i == 0) return {};
      const char b = line[i - 1];
      if (b != ' ' && b != '\t' && b != ',' && b != '[') return line.substr(0, i);
      size_t k = 0;
      while (k < i && (line[k] == ' ' || line[k] == '\t')) ++k;
      if (k == i) return {};
    }
  }
  return line;
}

Status parse_operand(std::string_view text, Operand& op, std::string_view& rest) {
  op = Operand{};
  const char c = text.empty() ? '\0' : text[0];
  if (c == '[') return read_memory(text, op, rest);
  if (c == '#') {
    auto v = parse_integer_prefix(text.substr(1));
    if (!v) return fail(std::move(v.error()));
    op.kind = Operand::Kind::Imm;
    op.value = v->first;
    rest = v->second;
    // "#0.0", the zero of "fcmp d0, #0.0", is the integer zero.
    if (op.value == 0 && rest.size() >= 2 && rest[0] == '.' && is(rest[1], kDigit)) {
      size_t k = 1;
      while (k < rest.size() && rest[k] == '0') ++k;
      if (k == rest.size() || !is(rest[k], kName)) rest.remove_prefix(k);
    }
    return {};
  }
  if (c == ':' && text.substr(0, 6) == ":lo12:") {
    auto [name, after] = parse_name(text.substr(6));
    if (name.empty()) return fail("expected symbol after :lo12:");
    op.kind = Operand::Kind::SymbolLo12;
    op.text = name;
    rest = after;
    return read_addend(rest, op.value);
  }
  auto [name, after] = parse_name(text);
  if (name.empty()) return fail_around("expected operand, got: '", text, "'");
  classify(name, op);
  rest = after;
  if (op.kind == Operand::Kind::ShiftOp) {
    std::string_view t = trim_start(after);
    if (!t.empty() && t[0] == '#') {
      auto v = parse_integer_prefix(t.substr(1));
      if (!v) return fail(std::move(v.error()));
      if (v->first < 0 || v->first > 63) return fail("shift amount out of range: " + std::to_string(v->first));
      op.shift_amount = static_cast<int8_t>(v->first);
      op.value = v->first;
      rest = v->second;
    }
    return {};
  }
  // "name+8": a symbol with an addend, whatever the name looks like.
  int64_t addend = 0;
  const std::string_view before = rest;
  if (auto st = read_addend(rest, addend); !st) return st;
  if (rest.data() != before.data()) {
    op = Operand{};
    op.kind = Operand::Kind::Symbol;
    op.text = name;
    op.value = addend;
  }
  return {};
}

Status parse_operands(std::string_view text, ParsedLine& out) {
  out.count = 0;
  std::string_view t = text;
  while (true) {
    // No form reads this many: more could not be kept.
    if (out.count == types::kMaxOperands) return fail_around("too many operands at: '", t, "'");
    Operand& op = out.operands[out.count];
    std::string_view rest;
    if (auto s = parse_operand(t, op, rest); !s) return s;
    ++out.count;
    rest = trim_start(rest);
    if (rest.empty()) break;
    if (rest[0] != ',') return fail_around("expected ',' or end of operands, got: '", rest, "'");
    t = trim_start(rest.substr(1));
    if (t.empty()) break;
  }
  return {};
}

Status parse_directive(std::string_view line, Directive& d) {
  auto [name, rest] = split_first_word(line.substr(1));
  const std::string_view arg = trim(rest);
  using K = Directive::Kind;
  d.count = 0;
  d.value = 0;
  d.text = {};
  const auto count = [&](K kind, const char* directive) -> Status {
    d.kind = kind;
    auto n = parse_count(arg, directive);
    if (!n) {
      if (kind == K::Zero) return fail(invalid_zero_message(arg));
      return fail(std::move(n.error()));
    }
    d.count = *n;
    return {};
  };
  const auto value = [&](K kind) -> Status {
    d.kind = kind;
    // ".xword sym", ".xword sym+8": an address the linker fills in.
    if (kind == K::Dword && !arg.empty() && name_start(arg[0])) {
      auto [sym, tail] = parse_name(arg);
      if (auto st = read_addend(tail, d.value); !st) return st;
      if (!trim(tail).empty()) return fail_around("invalid address: '", arg, "'");
      d.text = sym;
      return {};
    }
    auto v = parse_integer(arg);
    if (!v) return fail(std::move(v.error()));
    d.value = *v;
    return {};
  };
  switch (name.size()) {
    case 4:
      if (name == "text") { d.kind = K::Text; return {}; }
      if (name == "data") { d.kind = K::Data; return {}; }
      if (name == "byte") return value(K::Byte);
      if (name == "half") return value(K::Half);
      if (name == "word") return value(K::Word);
      if (name == "long") return value(K::Word);
      if (name == "quad") return value(K::Dword);
      if (name == "zero") return count(K::Zero, ".zero");
      break;
    case 3:
      if (name == "bss") { d.kind = K::Bss; return {}; }
      break;
    case 5:
      if (name == "globl") { d.kind = K::Global; d.text = arg; return {}; }
      if (name == "hword") return value(K::Half);
      if (name == "value") return value(K::Half);
      if (name == "xword") return value(K::Dword);
      if (name == "dword") return value(K::Dword);
      if (name == "align") return count(K::Align, ".align");
      break;
    case 6:
      if (name == "global") { d.kind = K::Global; d.text = arg; return {}; }
      if (name == "balign") return count(K::Balign, ".balign");
      if (name == "string") {
        d.kind = K::String;
        auto s = parse_string_literal(arg);
        if (!s) return fail(std::move(s.error()));
        d.bytes = std::move(*s);
        return {};
      }
      break;
    case 7:
      if (name == "section") { d.kind = K::Section; d.text = arg; return {}; }
      break;
    default: break;
  }
  return fail("unknown directive: ." + std::string(name));
}

Status parse_line(std::string_view raw, ParsedLine& out) {
  out.kind = ParsedLine::Kind::Empty;
  out.count = 0;
  const std::string_view line = trim(strip_comment(raw));
  if (line.empty()) return {};
  if (try_parse_label(line, out.name)) {
    out.kind = ParsedLine::Kind::Label;
    return {};
  }
  if (line[0] == '.') {
    out.kind = ParsedLine::Kind::Directive;
    return parse_directive(line, out.directive);
  }
  auto [mnemonic, rest] = split_first_word(line);
  out.kind = ParsedLine::Kind::Instruction;
  out.name = mnemonic;
  const std::string_view ops = trim_start(rest);
  if (ops.empty()) return {};
  return parse_operands(ops, out);
}

Res<std::vector<ParsedLine>> parse(std::string_view text) {
  std::vector<ParsedLine> lines;
  LineReader reader(text);
  std::string_view raw;
  ParsedLine line;
  while (reader.next(raw)) {
    if (auto st = parse_line(raw, line); !st) return fail("line " + std::to_string(reader.number) + ": " + st.error());
    lines.push_back(line);
  }
  return lines;
}

}  // namespace as::aarch64::parser
