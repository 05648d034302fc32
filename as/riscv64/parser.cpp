#include "as/riscv64/parser.h"

#include <array>
#include <string>

#include "as/line.h"

namespace as::riscv64::parser {

// The GNU line rules shared with the other assemblers.
using as::line::LineReader;
using as::line::parse_integer;
using as::line::parse_string_literal;
using as::line::split_first_word;
using as::line::strip_comment;
using as::line::trim;
using as::line::trim_start;
using as::line::try_parse_label;

using types::Directive;
using types::Operand;
using types::ParsedLine;

namespace {

using as::line::fail_around;
using as::line::is_digit;
using as::line::is_hex;
bool is_name_char(char c) { return as::line::is_symbol_char(c); }
bool starts_symbol(char c) { return as::line::in_class(c, as::line::kAlpha | as::line::kLabelPunct); }

// Unsigned decimal with one optional '+', below 2^64.
bool read_count(std::string_view s, uint64_t& out) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (!is_digit(c)) return false;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    if (v > (UINT64_MAX - d) / 10) return false;
    v = v * 10 + d;
  }
  out = v;
  return true;
}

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
  const char* name = p + 1;
  const char* q = skip_name(name, e);
  const types::NameMeaning* m = types::lookup_name(span(name, q));
  if (!m || m->kind != types::NameMeaning::Kind::Reg)
    return fail_with(error, "expected register in memory operand, got: '", span(name, q), "'");
  if (q < e && *q != ')') q = skip_space(q, e);
  if (q == e || *q != ')') return fail_with(error, "expected ')' in memory operand, got: '", span(q, e), "'");
  base = m->value;
  rest = q + 1;
  return true;
}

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
      op.value = static_cast<int64_t>(c == '-' ? 0 - v : v);
    } else {
      auto v = parse_integer(span(p, q));
      if (!v) {
        error = std::move(v.error());
        return false;
      }
      op.value = *v;
    }
    if (q < e && *q != ',' && *q != '(') q = skip_space(q, e);
    op.kind = Operand::Kind::Imm;
    if (q < e && *q == '(') {
      op.kind = Operand::Kind::Mem;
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
    op.kind = m->kind == K::Reg ? Operand::Kind::Reg : m->kind == K::FReg ? Operand::Kind::FReg : Operand::Kind::Rm;
    op.reg = m->value;
  } else {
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

Res<Directive> parse_directive(std::string_view line, std::string& scratch) {
  auto [name, rest] = split_first_word(line.substr(1));
  const std::string_view arg = trim(rest);
  Directive d;
  using K = Directive::Kind;
  const auto count = [&](K kind, const char* what) -> Res<Directive> {
    d.kind = kind;
    if (!read_count(arg, d.count)) return fail_around(what, arg, "'");
    return d;
  };
  const auto value = [&](K kind) -> Res<Directive> {
    d.kind = kind;
    // ".dword sym", ".dword sym+8", ".dword sym-8": an address to relocate.
    if (kind == K::Dword && !arg.empty() && starts_symbol(arg[0])) {
      auto [sym, tail] = parse_name(arg);
      d.text = sym;
      tail = trim(tail);
      if (tail.empty()) return d;
      if (tail[0] != '+' && tail[0] != '-') return fail_around("invalid .dword value: '", arg, "'");
      auto off = parse_integer(tail.substr(1));
      if (!off) return common::err(std::move(off.error()));
      d.value = tail[0] == '+' ? *off : static_cast<int64_t>(0 - static_cast<uint64_t>(*off));
      return d;
    }
    auto v = parse_integer(arg);
    if (!v) return common::err(std::move(v.error()));
    d.value = *v;
    return d;
  };
  if (name == "text") d.kind = K::Text;
  else if (name == "data") d.kind = K::Data;
  else if (name == "bss") d.kind = K::Bss;
  else if (name == "section" || name == "globl" || name == "global") {
    d.kind = name == "section" ? K::Section : K::Global;
    d.text = arg;
  } else if (name == "balign") return count(K::Balign, "invalid .balign value: '");
  else if (name == "align") return count(K::Align, "invalid .align value: '");
  else if (name == "zero") return count(K::Zero, "invalid .zero value: '");
  else if (name == "byte") return value(K::Byte);
  else if (name == "half" || name == "value") return value(K::Half);
  else if (name == "word" || name == "long") return value(K::Word);
  else if (name == "dword" || name == "quad") return value(K::Dword);
  else if (name == "string") {
    d.kind = K::String;
    auto s = parse_string_literal(arg);
    if (!s) return common::err(std::move(s.error()));
    scratch = std::move(*s);
    d.text = scratch;
  } else {
    return fail_around("unknown directive: .", name, "");
  }
  return d;
}

Status parse_line(std::string_view raw, ParsedLine& out, std::string& scratch) {
  out.kind = ParsedLine::Kind::Empty;
  out.name = {};
  out.operands.clear();
  const std::string_view line = trim(strip_comment(raw));
  if (line.empty()) return {};
  if (try_parse_label(line, out.name)) {
    out.kind = ParsedLine::Kind::Label;
    return {};
  }
  if (line[0] == '.') {
    auto d = parse_directive(line, scratch);
    if (!d) return common::err(std::move(d.error()));
    out.kind = ParsedLine::Kind::Directive;
    out.directive = *d;
    return {};
  }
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
    if (line.kind == ParsedLine::Kind::Directive && line.directive.kind == Directive::Kind::String)
      line.directive.text = out.strings.emplace_back(std::move(scratch));
  }
  return out;
}

}  // namespace as::riscv64::parser
