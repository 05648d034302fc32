/*
 * Turns one line of A64 assembly text into a ParsedLine: empty, label, directive or instruction.
 * parse_line has the shared line code strip the comment and tell the line's shape, then hands
 * directives to the shared directive parser and instructions to parse_instruction, which splits
 * off the mnemonic and passes the rest to parse_operands. Operands are read left to right: each
 * reader takes a prefix of the text and hands back the unread tail, so the caller decides whether
 * what follows is legal. Registers, conditions and shifts are told apart by spelling alone, with
 * no regard to the mnemonic. Errors come back as message strings, and the output may then be
 * partly filled.
 */
#include "as/aarch64/parser.h"

#include <array>

#include "as/line.h"

namespace as::aarch64::parser {

// The GNU line helpers shared by the assemblers.
using as::line::fail_around;
using as::line::parse_integer;
using as::line::split_first_word;
using as::line::trim;
using as::line::trim_start;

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
    // After the zeros are dropped, "00012" is "12" and "0000" keeps its last "0", while "1234" is
    // refused. At most three digits remain, so the sum below cannot pass 999.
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
  // Number 31 is no general register name: sp and the zero register have their own spellings. For
  // "x31" `n` has already been overwritten when this returns false, so callers may use it only
  // after true.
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
  // The name must not be empty, since its first character is read unchecked; parse_operand refuses
  // empty names before calling.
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
      // A name such as "x31" or "xyz" is no error here: it goes on to the condition and shift
      // tables and is a symbol if neither has it.
      break;
    case 's':
      if (name == "sp") {
        op.kind = Operand::Kind::RegSp;
        op.reg = 31;
        op.size = static_cast<uint8_t>(types::GpSize::X);
        return;
      }
      // "s0" to "s31" share the number check with "d". Names like "sxtw" fail it at their first
      // letter and go on to the tables below.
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
    // -1 means that no amount was written, which keeps a bare "lsl" apart from "lsl #0";
    // parse_operand replaces it when a '#' follows.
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
  // Success with `rest` untouched means there was no addend. For "sym+foo" the "+foo" stays in
  // `rest`, and the caller then rejects it as trailing text.
  if (after.empty() || !is(after[0], kDigit)) return {};
  auto v = parse_integer_prefix(after);
  if (!v) return fail(std::move(v.error()));
  const uint64_t u = static_cast<uint64_t>(v->first);
  // Negating the unsigned value wraps where a signed negation could overflow. For "sym-8", 0 - 8
  // wraps to 2^64 - 8, which casts back to -8.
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
    // The range check comes before the narrowing to int8_t. Only 0 to 4 is enforced; whether the
    // amount suits the access size is not known at this point, as the mnemonic is not passed in.
    if (v->first < 0 || v->first > 4) return fail("shift amount out of range in memory operand: " + std::to_string(v->first));
    op.shift_amount = static_cast<int8_t>(v->first);
    after = v->second;
  }
  t = trim_start(after);
  return {};
}

// Reads "[base]", "[base, #offset]" or "[base, index, shift]"; `text` must begin with '['. On
// success `rest` starts just after the ']', so anything written behind the bracket is left for the
// caller to judge.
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
    // Only X registers can be a base: "[w0]" and "[xzr]" both end in the error below.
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
      // `n` and `gp` are reused for the index, which is fine because the base number is already
      // stored in op.reg.
      op.index = static_cast<uint8_t>(n);
      op.index_size = static_cast<uint8_t>(gp);
      // The default when no shift is written: a 64-bit index is used as it is, a 32-bit one is
      // zero-extended. "[x9, w10]" thus gets Uxtw, and in "[x9, w10, sxtw]" read_index_shift
      // overwrites it with Sxtw.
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


}  // namespace


// Splits off the longest run of name characters. There is no trimming, so leading blanks give an
// empty name, which callers must check for. Digits may come first: "1f" is a name too.
std::pair<std::string_view, std::string_view> parse_name(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is(text[i], kName)) ++i;
  return {text.substr(0, i), text.substr(i)};
}

// Reads an optional sign and then decimal or 0x digits, and returns the value with the text behind
// it: "-16]" gives -16 and "]". Leading blanks are skipped, but none are allowed between sign and
// digits.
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
  // Nothing after the sign, as in "-" or "x0", is an error. A bare "0x" gets past this check and
  // is left to parse_integer.
  if (i == body) return fail_around("expected integer, got: '", trim(t), "'");
  // Short decimals cannot overflow: read them in place.
  if (i - body <= 18 && is(t[body], kDigit) && (i - body < 2 || (t[body + 1] != 'x' && t[body + 1] != 'X'))) {
    // Eighteen digits reach at most 10^18 - 1, below the int64_t limit of about 9.2 * 10^18, so
    // neither the sum nor its negation overflows.
    int64_t v = 0;
    for (size_t k = body; k < i; ++k) v = v * 10 + (t[k] - '0');
    return std::pair<int64_t, std::string_view>{t[0] == '-' ? -v : v, t.substr(i)};
  }
  auto v = parse_integer(t.substr(0, i));
  if (!v) return fail(std::move(v.error()));
  return std::pair<int64_t, std::string_view>{*v, t.substr(i)};
}

// Cuts a line at its comment, ignoring comment marks inside double quotes. An unclosed string runs
// to the end of the line, so nothing is cut from it.
std::string_view strip_comment(std::string_view line) {
  bool in_string = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // Most characters start neither a string nor a comment.
    if (!in_string && !is(c, kCommentOrString)) continue;
    if (in_string) {
      // Skips the escaped character, so that \" does not end the string.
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
      // '#' also introduces immediates. After a blank, tab, comma or '[' it is kept, as in "add
      // x0, x1, #4"; after anything else it starts a comment, so "ret#x" becomes "ret".
      if (b != ' ' && b != '\t' && b != ',' && b != '[') return line.substr(0, i);
      size_t k = 0;
      while (k < i && (line[k] == ' ' || line[k] == '\t')) ++k;
      // Only blanks stand before the '#', so the whole line is a comment despite the rule above.
      if (k == i) return {};
    }
  }
  return line;
}

Status parse_operand(std::string_view text, Operand& op, std::string_view& rest) {
  // parse_operands passes slots of a ParsedLine that may still hold an earlier line's operands, so
  // every field is reset first.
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
      // For "#0.0" the rest is ".0", which is all zeros and is dropped. For "#0.5" the '5' stops
      // the scan, ".5" stays, and parse_operands reports it.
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
      // 63 is the largest shift of a 64-bit register; a tighter limit for 32-bit forms cannot be
      // applied here, where the operand size is unknown.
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
  // read_addend moves `rest` only when it took an addend, so comparing positions also catches
  // "+0". "x1+8" was classified as a register, and the reset drops those fields before it becomes
  // symbol "x1" with value 8.
  if (rest.data() != before.data()) {
    op = Operand{};
    op.kind = Operand::Kind::Symbol;
    op.text = name;
    op.value = addend;
  }
  return {};
}

// `text` must be non-empty and start at the first operand, as parse_operand does not skip leading
// blanks. `count` rises only after an operand has been read whole, so a failed one is not counted.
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
    // A trailing comma is accepted: "x0, x1," gives two operands.
    if (t.empty()) break;
  }
  return {};
}

namespace {

// The AArch64 spellings of the shared directives.
using DK = directive::Kind;
// Names stand without their dot, and several may share a kind, as "quad", "xword" and "dword" do.
// "align" and "balign" must stay apart: for this target GNU as takes the first as a power of two
// and the second as a byte count.
constexpr directive::Spelling kSpellings[] = {
    {"globl", DK::Global}, {"xword", DK::Data8}, {"balign", DK::Balign}, {"text", DK::Text}, {"data", DK::Data},
    {"byte", DK::Data1}, {"half", DK::Data2}, {"word", DK::Data4}, {"long", DK::Data4}, {"quad", DK::Data8},
    {"zero", DK::Zero}, {"bss", DK::Bss}, {"hword", DK::Data2}, {"value", DK::Data2}, {"dword", DK::Data8},
    {"align", DK::Align}, {"global", DK::Global}, {"string", DK::String}, {"section", DK::Section},
};

// ".xword sym", ".xword sym+8": an address the linker fills in; the addend
// reads as an operand's does.
directive::Status read_address(std::string_view arg, Directive& d, bool& read) {
  // `read` false without an error tells the caller that the argument is not a name, for instance
  // because it starts with a digit.
  read = !arg.empty() && name_start(arg[0]);
  if (!read) return {};
  auto [sym, tail] = parse_name(arg);
  if (auto st = read_addend(tail, d.value); !st) return st;
  if (!trim(tail).empty()) return fail_around("invalid address: '", arg, "'");
  d.text = sym;
  return {};
}

}  // namespace

const directive::Dialect kDialect{kSpellings, std::size(kSpellings), read_address};

Status parse_instruction(std::string_view text, ParsedLine& out) {
  auto [mnemonic, rest] = split_first_word(text);
  out.kind = ParsedLine::Kind::Instruction;
  out.name = mnemonic;
  // Cleared here because an instruction without operands, such as "ret", returns before
  // parse_operands would do it.
  out.count = 0;
  const std::string_view ops = trim_start(rest);
  if (ops.empty()) return {};
  return parse_operands(ops, out);
}

Status parse_line(std::string_view raw, ParsedLine& out, std::string& scratch) {
  // Kind and count are reset first, so an empty line shows nothing of the line parsed before it
  // into the same object. Operand slots past `count` keep old contents and must not be read.
  out.kind = ParsedLine::Kind::Empty;
  out.count = 0;
  std::string_view text;
  switch (line::shape(raw, strip_comment, text)) {
    case line::Shape::Empty: return {};
    case line::Shape::Label:
      out.kind = ParsedLine::Kind::Label;
      out.name = text;
      return {};
    case line::Shape::Directive:
      out.kind = ParsedLine::Kind::Directive;
      return directive::parse(text, kDialect, out.directive, scratch);
    case line::Shape::Instruction: break;
  }
  return parse_instruction(text, out);
}

}  // namespace as::aarch64::parser
