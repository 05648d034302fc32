#include "preprocessor/directives.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ast/expr.h"
#include "common/unicode.h"
#include "lexer/lexer.h"

namespace preprocessor::directives {

std::string comments_as_blanks(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (const size_t past = past_closed_comment(s, i); past != i) {
      out += ' ';
      i = past;
    } else {
      out += s[i++];
    }
  }
  return out;
}

std::optional<std::pair<std::string_view, std::string_view>> parse_directive_line(std::string_view line) {
  size_t i = skip_ascii_space(line, 0);
  if (i >= line.size() || line[i] != '#') return std::nullopt;
  i = skip_space_and_comments(line, i + 1);
  // The name is an identifier: what follows it right away, as in #if(1)
  // or #include<a.h>, is already the argument.
  const size_t name_end = i + macros::name_length(line.substr(i));
  std::string_view name = line.substr(i, name_end - i);
  std::string_view arg = common::unicode::trim(line.substr(skip_space_and_comments(line, name_end)));
  return std::make_pair(name, arg);
}

namespace {

using lexer::token::TokenKind;
using Tag = TokenKind::Tag;

// The tokens of a condition, read with the C lexer; the text of the current
// token is kept for messages.
struct Reader {
  lexer::lexer::Lexer lx;
  lexer::token::Token tok;

  explicit Reader(std::string_view text) : lx(text, common::span::FileId::none()) {}
  void next() { tok = lx.next_token(); }
  std::string_view text() const { return lx.text_of(tok.span); }
  // Keywords are plain names to the preprocessor.
  bool at_name() const { return tok.kind.is(Tag::Ident) || tok.kind.is_keyword(); }
};

std::string in_directive(std::string_view directive) { return " in #" + std::string(directive); }

// The operand of `defined`, with the reader on the `defined` token; leaves
// the reader on the operand's last token.
common::Result<bool, std::string> read_defined(Reader& r, const macros::MacroTable& macros,
                                               std::string_view directive) {
  r.next();
  const bool paren = r.tok.kind.is(Tag::LParen);
  if (paren) r.next();
  if (!r.at_name()) return common::err("missing identifier after 'defined'" + in_directive(directive));
  const bool found = macros.find(r.text()) != nullptr;
  if (paren) {
    r.next();
    if (!r.tok.kind.is(Tag::RParen)) return common::err("missing ')' after 'defined'" + in_directive(directive));
  }
  return found;
}

// A value of the condition: intmax_t or uintmax_t, as bits.
struct Value {
  uint64_t bits = 0;
  bool is_unsigned = false;
};

enum class Op : uint8_t {
  LParen, Comma, Question, Colon, OrOr, AndAnd, BitOr, BitXor, BitAnd, Eq, Ne, Lt, Le, Gt, Ge, Shl, Shr,
  Add, Sub, Mul, Div, Mod,
  // Unary.
  Plus, Neg, Compl, Not,
};

int precedence(Op op) {
  switch (op) {
    case Op::LParen: return 0;
    case Op::Comma: return 1;
    case Op::Question:
    case Op::Colon: return 2;
    case Op::OrOr: return 3;
    case Op::AndAnd: return 4;
    case Op::BitOr: return 5;
    case Op::BitXor: return 6;
    case Op::BitAnd: return 7;
    case Op::Eq:
    case Op::Ne: return 8;
    case Op::Lt:
    case Op::Le:
    case Op::Gt:
    case Op::Ge: return 9;
    case Op::Shl:
    case Op::Shr: return 10;
    case Op::Add:
    case Op::Sub: return 11;
    case Op::Mul:
    case Op::Div:
    case Op::Mod: return 12;
    default: return 13;
  }
}

std::optional<Op> binary_op(Tag t) {
  switch (t) {
    case Tag::Comma: return Op::Comma;
    case Tag::Or: return Op::OrOr;
    case Tag::And: return Op::AndAnd;
    case Tag::Pipe: return Op::BitOr;
    case Tag::Caret: return Op::BitXor;
    case Tag::Amp: return Op::BitAnd;
    case Tag::EqEq: return Op::Eq;
    case Tag::Ne: return Op::Ne;
    case Tag::Lt: return Op::Lt;
    case Tag::Le: return Op::Le;
    case Tag::Gt: return Op::Gt;
    case Tag::Ge: return Op::Ge;
    case Tag::LtLt: return Op::Shl;
    case Tag::GtGt: return Op::Shr;
    case Tag::Plus: return Op::Add;
    case Tag::Minus: return Op::Sub;
    case Tag::Star: return Op::Mul;
    case Tag::Slash: return Op::Div;
    case Tag::Percent: return Op::Mod;
    default: return std::nullopt;
  }
}

std::optional<Op> unary_op(Tag t) {
  switch (t) {
    case Tag::Plus: return Op::Plus;
    case Tag::Minus: return Op::Neg;
    case Tag::Tilde: return Op::Compl;
    case Tag::Not: return Op::Not;
    default: return std::nullopt;
  }
}

Value truth(bool b) { return {b ? 1u : 0u, false}; }

// A shift in the type of the left operand; a negative count shifts the
// other way, and counts past the width shift everything out.
Value shift(Value a, Value b, bool left) {
  uint64_t n = b.bits;
  if (!b.is_unsigned && static_cast<int64_t>(b.bits) < 0) {
    left = !left;
    n = 0 - b.bits;
  }
  if (left) return {n >= 64 ? 0 : a.bits << n, a.is_unsigned};
  if (a.is_unsigned) return {n >= 64 ? 0 : a.bits >> n, true};
  return {static_cast<uint64_t>(static_cast<int64_t>(a.bits) >> (n >= 64 ? 63 : n)), false};
}

// A binary operator other than ?:, with a divisor that is not zero.
// Arithmetic wraps; the operands meet in uintmax_t when either is unsigned.
Value apply(Op op, Value a, Value b) {
  const bool u = a.is_unsigned || b.is_unsigned;
  const auto sa = static_cast<int64_t>(a.bits), sb = static_cast<int64_t>(b.bits);
  switch (op) {
    case Op::Comma: return b;
    case Op::OrOr: return truth(a.bits != 0 || b.bits != 0);
    case Op::AndAnd: return truth(a.bits != 0 && b.bits != 0);
    case Op::BitOr: return {a.bits | b.bits, u};
    case Op::BitXor: return {a.bits ^ b.bits, u};
    case Op::BitAnd: return {a.bits & b.bits, u};
    case Op::Eq: return truth(a.bits == b.bits);
    case Op::Ne: return truth(a.bits != b.bits);
    case Op::Lt: return truth(u ? a.bits < b.bits : sa < sb);
    case Op::Le: return truth(u ? a.bits <= b.bits : sa <= sb);
    case Op::Gt: return truth(u ? a.bits > b.bits : sa > sb);
    case Op::Ge: return truth(u ? a.bits >= b.bits : sa >= sb);
    case Op::Shl: return shift(a, b, true);
    case Op::Shr: return shift(a, b, false);
    case Op::Add: return {a.bits + b.bits, u};
    case Op::Sub: return {a.bits - b.bits, u};
    case Op::Mul: return {a.bits * b.bits, u};
    // INTMAX_MIN / -1 wraps as the other operations do.
    case Op::Div: return {u ? a.bits / b.bits : sb == -1 ? 0 - a.bits : static_cast<uint64_t>(sa / sb), u};
    case Op::Mod: return {u ? a.bits % b.bits : sb == -1 ? 0 : static_cast<uint64_t>(sa % sb), u};
    default: return a;
  }
}

// Operator precedence with explicit stacks, so that nesting depth costs no
// native stack. Operands that C does not evaluate (after a deciding && or
// ||, the branch of ?: not taken) are computed all the same, but division
// by zero is an error only where `skip` is 0.
class Evaluator {
 public:
  explicit Evaluator(std::string_view directive) : where_(in_directive(directive)) {}

  void push_value(Value v) { values_.push_back(v); }
  void push_open() { ops_.push_back({Op::LParen, false}); }
  void push_unary(Op op) { ops_.push_back({op, false}); }

  common::Result<void, std::string> binary(Op op) {
    const int p = precedence(op);
    while (!ops_.empty() && ops_.back().op != Op::LParen && ops_.back().op != Op::Question &&
           precedence(ops_.back().op) >= p)
      if (auto r = reduce(); !r) return r;
    bool skips = false;
    if (op == Op::AndAnd) skips = values_.back().bits == 0;
    if (op == Op::OrOr) skips = values_.back().bits != 0;
    push_op(op, skips);
    return {};
  }

  // "?" binds its right side loosest of all but the comma: a ? b : c ? d : e
  // nests to the right.
  common::Result<void, std::string> question() {
    while (!ops_.empty() && precedence(ops_.back().op) > precedence(Op::Question))
      if (auto r = reduce(); !r) return r;
    push_op(Op::Question, values_.back().bits == 0);
    return {};
  }

  common::Result<void, std::string> colon() {
    while (!ops_.empty() && ops_.back().op != Op::Question && ops_.back().op != Op::LParen)
      if (auto r = reduce(); !r) return r;
    if (ops_.empty() || ops_.back().op != Op::Question) return common::err("':' without '?'" + where_);
    // The middle operand is done: the last one is evaluated when the
    // middle one was not.
    Pending& q = ops_.back();
    if (q.skips) --skip_;
    const bool cond = values_[values_.size() - 2].bits != 0;
    q = {Op::Colon, cond};
    if (cond) ++skip_;
    return {};
  }

  common::Result<void, std::string> close() {
    while (!ops_.empty() && ops_.back().op != Op::LParen)
      if (auto r = reduce(); !r) return r;
    if (ops_.empty()) return common::err("unmatched ')'" + where_);
    ops_.pop_back();
    return {};
  }

  common::Result<bool, std::string> finish() {
    while (!ops_.empty()) {
      if (ops_.back().op == Op::LParen) return common::err("missing ')'" + where_);
      if (auto r = reduce(); !r) return common::err(std::move(r).error());
    }
    return values_.back().bits != 0;
  }

 private:
  struct Pending {
    Op op;
    bool skips;  // the operands after it are not evaluated (counted in skip_)
  };

  void push_op(Op op, bool skips) {
    if (skips) ++skip_;
    ops_.push_back({op, skips});
  }

  common::Result<void, std::string> reduce() {
    const Pending p = ops_.back();
    ops_.pop_back();
    if (p.op == Op::Question) return common::err("'?' without ':'" + where_);
    if (p.skips) --skip_;
    Value& a = values_.back();
    switch (p.op) {
      case Op::Plus: return {};
      case Op::Neg: a.bits = 0 - a.bits; return {};
      case Op::Compl: a.bits = ~a.bits; return {};
      case Op::Not: a = truth(a.bits == 0); return {};
      default: break;
    }
    const Value b = values_.back();
    values_.pop_back();
    if (p.op == Op::Colon) {
      const Value t = values_.back();
      values_.pop_back();
      const bool u = t.is_unsigned || b.is_unsigned;
      values_.back() = {values_.back().bits != 0 ? t.bits : b.bits, u};
      return {};
    }
    Value& left = values_.back();
    if ((p.op == Op::Div || p.op == Op::Mod) && b.bits == 0) {
      if (skip_ == 0) return common::err("division by zero" + where_);
      left = {0, left.is_unsigned || b.is_unsigned};
      return {};
    }
    left = apply(p.op, left, b);
    return {};
  }

  std::string where_;
  std::vector<Value> values_;
  std::vector<Pending> ops_;
  size_t skip_ = 0;
};

bool is_pp_number_byte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.';
}

// The preprocessing number that starts at `start`: digits, letters, "_",
// "." and a sign after an exponent letter.
std::string_view pp_number(std::string_view s, size_t start) {
  size_t i = start;
  while (i < s.size()) {
    const char c = s[i];
    const bool sign = (c == '+' || c == '-') && i > start && std::strchr("eEpP", s[i - 1]) != nullptr;
    if (!is_pp_number_byte(c) && !sign) break;
    ++i;
  }
  return s.substr(start, i - start);
}

// The character literal that starts at `start`, through its closing quote
// (or to the end), for messages.
std::string_view char_literal_text(std::string_view s, size_t start) {
  size_t i = start + 1;
  while (i < s.size() && s[i] != '\'') i += s[i] == '\\' ? 2 : 1;
  return s.substr(start, std::min(i + 1, s.size()) - start);
}

}  // namespace

common::Result<std::string, std::string> resolve_defined(std::string_view cond, const macros::MacroTable& macros,
                                                         std::string_view directive) {
  if (cond.find("defined") == std::string_view::npos) return std::string(cond);
  std::string out;
  size_t copied = 0;
  Reader r(cond);
  for (r.next(); !r.tok.kind.is(Tag::Eof); r.next()) {
    if (!r.tok.kind.is(Tag::Ident) || r.text() != "defined") continue;
    const size_t from = r.tok.span.start;
    auto found = read_defined(r, macros, directive);
    if (!found) return common::err(std::move(found).error());
    out.append(cond.substr(copied, from - copied));
    out += *found ? " 1 " : " 0 ";
    copied = r.tok.span.end;
  }
  out.append(cond.substr(copied));
  return out;
}

common::Result<bool, std::string> eval_pp_expr(std::string_view expanded, const macros::MacroTable& macros,
                                               std::string_view directive) {
  const std::string where = in_directive(directive);
  Evaluator ev(directive);
  Reader r(expanded);
  bool want_operand = true;
  std::string_view prev;  // the previous token, for messages
  auto quoted = [](std::string_view text) { return "'" + std::string(text) + "'"; };
  for (r.next();; r.next()) {
    const Tag t = r.tok.kind.tag;
    const std::string_view text = r.text();
    const bool starts_operand = t == Tag::IntLiteral || t == Tag::FloatLiteral || t == Tag::CharLiteral ||
                                t == Tag::LParen || t == Tag::Tilde || t == Tag::Not || r.at_name();
    if (want_operand) {
      if (auto u = unary_op(t)) {
        ev.push_unary(*u);
      } else if (t == Tag::LParen) {
        ev.push_open();
      } else if (t == Tag::IntLiteral) {
        // The C lexer stops at the first byte that cannot continue the
        // literal; C reads the whole preprocessing number.
        const std::string_view number = pp_number(expanded, r.tok.span.start);
        if (number.size() != text.size()) return common::err("invalid integer constant " + quoted(number) + where);
        if (!r.tok.kind.text.empty()) return common::err(r.tok.kind.text + where);
        ev.push_value({static_cast<uint64_t>(r.tok.kind.int_value), r.tok.kind.int_unsigned});
        want_operand = false;
      } else if (t == Tag::FloatLiteral) {
        return common::err("floating constant " + quoted(pp_number(expanded, r.tok.span.start)) + where);
      } else if (t == Tag::CharLiteral) {
        // One character or escape between quotes; '\' alone is unclosed.
        if (text.size() < 3 || text.back() != '\'' || text == "'\\'") {
          const std::string_view literal = char_literal_text(expanded, r.tok.span.start);
          return common::err("invalid character constant " + std::string(literal) + where);
        }
        ev.push_value({static_cast<uint64_t>(ast::expr::char_literal_value(ast::expr::ExprKind::CharLiteral{r.tok.kind.code_point, r.tok.kind.char_byte})), false});
        want_operand = false;
      } else if (r.at_name()) {
        Value v;
        if (text == "defined") {
          auto found = read_defined(r, macros, directive);
          if (!found) return common::err(std::move(found).error());
          v = truth(*found);
        }
        ev.push_value(v);  // any other name is 0
        want_operand = false;
      } else if (t == Tag::Eof) {
        if (prev.empty()) return common::err("#" + std::string(directive) + " with no expression");
        return common::err("missing operand after " + quoted(prev) + where);
      } else if (binary_op(t) || t == Tag::RParen || t == Tag::Question || t == Tag::Colon) {
        return common::err("missing operand before " + quoted(text) + where);
      } else {
        return common::err("unexpected " + quoted(text) + where);
      }
    } else {
      common::Result<void, std::string> step;
      if (auto b = binary_op(t)) {
        step = ev.binary(*b);
        want_operand = true;
      } else if (t == Tag::Question) {
        step = ev.question();
        want_operand = true;
      } else if (t == Tag::Colon) {
        step = ev.colon();
        want_operand = true;
      } else if (t == Tag::RParen) {
        step = ev.close();
      } else if (t == Tag::Eof) {
        return ev.finish();
      } else if (starts_operand) {
        return common::err("missing operator before " + quoted(text) + where);
      } else {
        return common::err("unexpected " + quoted(text) + where);
      }
      if (!step) return common::err(std::move(step).error());
    }
    prev = r.text();
  }
}

}  // namespace preprocessor::directives
