/*
 * Turns assembly text into line records in one pass. `parse` feeds each line to `parse_line`,
 * which lets the shared line rules classify it, then hands directives to the shared directive
 * parser and instructions to `parse_instruction`. That in turn calls `read_operand` once per
 * comma-separated item. The operand readers walk a pointer pair, begin and end, over the source
 * and report where they stopped, so operand texts are views into the caller's text and not copies.
 * A failure travels up as a message, and `parse` alone adds the line number.
 */
#include "as/riscv64/parser.h"

#include <array>
#include <string>

#include "as/line.h"

namespace as::riscv64::parser {

// The GNU line rules shared with the other assemblers.
using namespace ::as::line;
using types::Directive;
using types::Operand;
using types::ParsedLine;

namespace {

bool is_name_char(char c) { return as::line::is_symbol_char(c); }


}  // namespace

std::pair<std::string_view, std::string_view> parse_name(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_name_char(text[i])) ++i;
  return {text.substr(0, i), text.substr(i)};
}

namespace {

// The readers below keep a failure's message in `error` and return false,
// so that the common path builds no result objects.
[[gnu::noinline]] bool fail_with(std::string& error, const char* before, std::string_view text, const char* after) {
  error = fail_around(before, text, after).error;
  return false;
}

// The readers walk the text with pointers: they run once per operand.
std::string_view span(const char* p, const char* e) { return std::string_view(p, static_cast<size_t>(e - p)); }
// The result stays within `p`..`e` and equals `e` when only white space is left, so callers test
// against `e` before they read a character.
const char* skip_space(const char* p, const char* e) {
  while (p < e && (*p == ' ' || (*p >= 0x09 && *p <= 0x0d))) ++p;
  // Other Unicode white space is rare: the general trim takes over there.
  if (p < e && static_cast<unsigned char>(*p) >= 0x80) return e - trim_start(span(p, e)).size();
  return p;
}
const char* skip_name(const char* p, const char* e) {
  while (p < e && is_name_char(*p)) ++p;
  return p;
}

// `p` at '(': the base register and the text after ')'.
bool read_mem_base(const char* p, const char* e, types::IntReg& base, const char*& rest, std::string& error) {
  // The first character is stepped over without a test, so the caller must have seen the '('
  // already.
  const char* name = p + 1;
  const char* q = skip_name(name, e);
  const types::NameMeaning* m = types::lookup_name(span(name, q));
  // Floating-point registers and rounding modes are names too, but cannot be a base: "(fa0)" fails
  // here just as "(foo)" does.
  if (!m || m->kind != types::NameMeaning::Kind::Reg)
    return fail_with(error, "expected register in memory operand, got: '", span(name, q), "'");
  if (q < e && *q != ')') q = skip_space(q, e);
  if (q == e || *q != ')') return fail_with(error, "expected ')' in memory operand, got: '", span(q, e), "'");
  base = m->value;
  rest = q + 1;
  return true;
}

// The first character decides the form: '(' is a memory operand with offset 0, '-' or a digit
// starts a number, and the rest must be a name. Empty input gives '\0', which falls through to the
// name branch and fails there with "expected operand".
bool read_operand(const char* p, const char* e, Operand& op, const char*& rest, std::string& error) {
  const char c = p < e ? *p : '\0';
  if (c == '(') {
    op.kind = Operand::Kind::Mem;
    op.value = 0;
    if (!read_mem_base(p, e, op.reg, rest, error)) return false;
    op.text = span(p, rest);
    return true;
  }
  if (c == '-' || is_digit(c)) {
    const char* q = c == '-' ? p + 1 : p;
    // `digits` stays behind the sign but before a "0x" prefix. A lone "-" is therefore caught by
    // the check below, while "0x" without digits passes it and is left to `parse_integer`.
    const char* digits = q;
    bool hex = false;
    if (e - q >= 2 && q[0] == '0' && (q[1] == 'x' || q[1] == 'X')) {
      hex = true;
      q += 2;
      while (q < e && is_hex(*q)) ++q;
    } else {
      while (q < e && is_digit(*q)) ++q;
    }
    if (q == digits) return fail_with(error, "expected integer, got: '", span(p, e), "'");
    if (!hex && q - digits <= 18) {
      // Up to 18 decimal digits cannot overflow: read in place.
      uint64_t v = 0;
      for (const char* k = digits; k < q; ++k) v = v * 10 + static_cast<uint64_t>(*k - '0');
      // Negation is done unsigned, where wrapping is defined: "-24" reads v = 24, and 0 - 24 wraps
      // to 2^64 - 24, which converts to -24.
      op.value = static_cast<int64_t>(c == '-' ? 0 - v : v);
    } else {
      auto v = parse_integer(span(p, q));
      if (!v) {
        error = std::move(v.error());
        return false;
      }
      op.value = *v;
    }
    // Blanks may stand between the offset and its base, so "8 (sp)" is still one memory operand.
    // The test before the call spares the usual "8(sp)" and "8," the extra work.
    if (q < e && *q != ',' && *q != '(') q = skip_space(q, e);
    op.kind = Operand::Kind::Imm;
    if (q < e && *q == '(') {
      op.kind = Operand::Kind::Mem;
      // `q` is both the start and the result. The start is passed by value, so overwriting `q`
      // does not disturb the read, and the operand text then covers all of "-24(s0)".
      if (!read_mem_base(q, e, op.reg, q, error)) return false;
    }
    rest = q;
    op.text = span(p, q);
    return true;
  }
  const char* q = skip_name(p, e);
  if (q == p) return fail_with(error, "expected operand, got: '", span(p, e), "'");
  op.text = span(p, q);
  rest = q;
  op.value = 0;
  if (const types::NameMeaning* m = types::lookup_name(op.text)) {
    using K = types::NameMeaning::Kind;
    // The three name kinds map one to one onto operand kinds, with rounding modes as the last
    // case; "s0" becomes a Reg with number 8.
    op.kind = m->kind == K::Reg ? Operand::Kind::Reg : m->kind == K::FReg ? Operand::Kind::FReg : Operand::Kind::Rm;
    op.reg = m->value;
  } else {
    // A name without a meaning of its own is taken as a symbol. Whether it is defined anywhere is
    // not checked here.
    op.kind = Operand::Kind::Symbol;
    op.reg = 0;
  }
  return true;
}

}  // namespace

Res<std::pair<types::IntReg, std::string_view>> parse_mem_base(std::string_view text) {
  types::IntReg base = 0;
  const char* rest = nullptr;
  std::string error;
  const char* e = text.data() + text.size();
  if (!read_mem_base(text.data(), e, base, rest, error)) return common::err(std::move(error));
  return std::pair<types::IntReg, std::string_view>{base, span(rest, e)};
}

Res<std::pair<Operand, std::string_view>> parse_one_operand(std::string_view text) {
  Operand op;
  const char* rest = nullptr;
  std::string error;
  const char* e = text.data() + text.size();
  if (!read_operand(text.data(), e, op, rest, error)) return common::err(std::move(error));
  return std::pair<Operand, std::string_view>{op, span(rest, e)};
}

namespace {

// The RISC-V spellings of the shared directives.
using DK = directive::Kind;
// The spellings carry no leading dot. Several share one kind: "half" and "value" are both Data2,
// "dword" and "quad" both Data8. "align" and "balign" are kept as separate kinds.
constexpr directive::Spelling kSpellings[] = {
    {"globl", DK::Global}, {"dword", DK::Data8}, {"balign", DK::Balign}, {"text", DK::Text}, {"data", DK::Data},
    {"bss", DK::Bss}, {"section", DK::Section}, {"global", DK::Global}, {"align", DK::Align},
    {"zero", DK::Zero}, {"byte", DK::Data1}, {"half", DK::Data2}, {"value", DK::Data2}, {"word", DK::Data4},
    {"long", DK::Data4}, {"quad", DK::Data8}, {"string", DK::String},
};

// ".dword sym", ".dword sym+8", ".dword sym-8": an address to relocate.
directive::Status read_address(std::string_view arg, Directive& d, bool& read) {
  return directive::read_gnu_address(arg, "dword", d, read);
}

}  // namespace

// A const object at namespace scope would be local to its file; the extern declaration in the
// header is what lets other files link to this one.
const directive::Dialect kDialect{kSpellings, std::size(kSpellings), read_address};

Res<Directive> parse_directive(std::string_view line, std::string& scratch) {
  Directive d;
  if (auto st = directive::parse(line, kDialect, d, scratch); !st) return common::err(std::move(st.error()));
  return d;
}

Status parse_line(std::string_view raw, ParsedLine& out, std::string& scratch) {
  // The record is reused from line to line, so the previous line's kind, name and operands go
  // first. `out.directive` is not reset, so it has meaning only when `kind` is Directive.
  out.kind = ParsedLine::Kind::Empty;
  out.name = {};
  out.operands.clear();
  std::string_view text;
  switch (as::line::shape(raw, strip_comment, text)) {
    case as::line::Shape::Empty: return {};
    case as::line::Shape::Label:
      out.kind = ParsedLine::Kind::Label;
      out.name = text;
      return {};
    case as::line::Shape::Directive:
      // The kind is set only after the directive has parsed, so a failed directive leaves the
      // record Empty.
      if (auto st = directive::parse(text, kDialect, out.directive, scratch); !st) return st;
      out.kind = ParsedLine::Kind::Directive;
      return {};
    case as::line::Shape::Instruction: break;
  }
  return parse_instruction(text, out);
}

// "ld a0, -24(s0)" gives the name "ld" and two operands: Reg 10, and Mem with offset -24 and base
// 8. The kind and name are set before the operands are read, so after an error the record may be
// half filled.
Status parse_instruction(std::string_view line, ParsedLine& out) {
  out.operands.clear();
  // The mnemonic runs to the first ASCII white space; the line is trimmed,
  // so it is not empty.
  const char* p = line.data();
  const char* const e = p + line.size();
  const char* m = p;
  while (p < e && !(*p == ' ' || *p == '\t' || *p == '\n' || *p == '\f' || *p == '\r')) ++p;
  out.kind = ParsedLine::Kind::Instruction;
  out.name = span(m, p);
  p = skip_space(p, e);
  std::string error;
  while (p < e) {
    const char* after = nullptr;
    if (!read_operand(p, e, out.operands.emplace_back(), after, error)) return common::err(std::move(error));
    // Operands are mostly separated by ", ": read that without trimming.
    if (e - after >= 3 && after[0] == ',' && after[1] == ' ' && after[2] > ' ' && after[2] < 0x7f) {
      // The test has seen a comma, a space and a visible ASCII character, so the next operand
      // starts right here. Bytes from 0x80 up fail it whether char is signed or not, and take the
      // slower path below, which knows Unicode white space.
      p = after + 2;
      continue;
    }
    after = skip_space(after, e);
    if (after == e) break;
    if (*after != ',') return fail_around("expected ',' or end of operands, got: '", span(after, e), "'");
    p = skip_space(after + 1, e);
  }
  return {};
}

Res<ParsedText> parse(std::string_view text) {
  ParsedText out;
  LineReader reader(text);
  std::string_view raw;
  std::string scratch;
  while (reader.next(raw)) {
    ParsedLine& line = out.lines.emplace_back();
    if (auto s = parse_line(raw, line, scratch); !s)
      return common::err("line " + std::to_string(reader.number) + ": " + s.error());
    // The next line reuses `scratch`, so the payload moves to the deque and the directive's view
    // is pointed at its new home. A deque does not relocate its elements when it grows; in a
    // vector, short strings would move and leave earlier views dangling. For the same reason, a
    // copied ParsedText would still refer to the strings of its source.
    if (line.kind == ParsedLine::Kind::Directive && line.directive.kind == Directive::Kind::String)
      line.directive.text = out.strings.emplace_back(std::move(scratch));
  }
  return out;
}

}  // namespace as::riscv64::parser
