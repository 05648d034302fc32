#include "lexer/lexer.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "common/unicode.h"
#include "lexer/format.h"

namespace lexer::lexer {

using token::Token;
using token::TokenKind;

namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
constexpr bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Digits in `base`, fitting an unsigned 64-bit value; anything else reads as 0.
uint64_t parse_int(std::string_view digits, int base) {
  if (digits.empty()) return 0;
  uint64_t v = 0;
  for (char c : digits) {
    int d;
    if (is_digit(c)) d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return 0;
    if (d >= base) return 0;
    if (v > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return 0;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  return v;
}

int octal_digit(char c) { return c >= '0' && c <= '7' ? c - '0' : -1; }
int hex_digit(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// digits [ "." digits ] [ (e|E) [+|-] digits ], the first part non-empty
// around the point.
bool is_decimal_float(std::string_view s) {
  size_t i = 0, mant = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++mant;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++mant;
  }
  if (mant == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++exp;
    if (exp == 0) return false;
  }
  return i == s.size();
}

// The value of a checked decimal floating literal (see is_decimal_float)
// with at most 15 significant digits and a power of ten within 22 of them,
// when that is exact: the digits and the power are both exact doubles, so
// one multiplication or division rounds once, as strtod does. False for
// any other literal, which strtod then reads.
bool short_decimal_value(std::string_view s, double& out) {
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  uint64_t m = 0;
  int digits = 0, frac = 0;
  bool point = false;
  size_t i = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '.') {
      point = true;
    } else if (is_digit(c)) {
      if (point) ++frac;
      if (m == 0 && c == '0') continue;  // leading zeros are not significant
      if (++digits > 15) return false;
      m = m * 10 + static_cast<uint64_t>(c - '0');
    } else {
      break;
    }
  }
  int exp = 0;
  if (i < s.size()) {  // the exponent: e, a sign, digits
    ++i;
    const bool negative = s[i] == '-';
    if (s[i] == '+' || s[i] == '-') ++i;
    for (; i < s.size(); ++i) {
      exp = exp * 10 + (s[i] - '0');
      if (exp > 1000) return false;
    }
    if (negative) exp = -exp;
  }
  const int power = exp - frac;
  if (m == 0) {
    out = 0.0;
    return true;
  }
  if (power < -22 || power > 22) return false;
  const auto mantissa = static_cast<double>(m);
  out = power < 0 ? mantissa / kPow10[-power] : mantissa * kPow10[power];
  return true;
}

// Character classes of the bytes, for the loops that run over every byte.
// kPunct1: a punctuator of one byte whatever follows it.
// kNumberTail: a byte that, right after a run of digits, makes the number
// more than a plain decimal integer (a point, exponent, base or suffix).
// kOperator: the first byte of an operator that may take a second or third.
enum : uint8_t { kSpace = 1, kWordStart = 2, kWord = 4, kPunct1 = 8, kDigit = 16, kNumberTail = 32, kOperator = 64 };

// The tags of the kPunct1 bytes.
constexpr std::array<TokenKind::Tag, 256> kSinglePunct = [] {
  std::array<TokenKind::Tag, 256> t{};
  for (auto& tag : t) tag = TokenKind::Unknown;
  t['~'] = TokenKind::Tilde;
  t['.'] = TokenKind::Dot;
  t['?'] = TokenKind::Question;
  t[':'] = TokenKind::Colon;
  t[','] = TokenKind::Comma;
  t[';'] = TokenKind::Semicolon;
  t['('] = TokenKind::LParen;
  t[')'] = TokenKind::RParen;
  t['['] = TokenKind::LBracket;
  t[']'] = TokenKind::RBracket;
  t['{'] = TokenKind::LBrace;
  t['}'] = TokenKind::RBrace;
  return t;
}();

constexpr std::array<uint8_t, 256> kCharClass = [] {
  std::array<uint8_t, 256> t{};
  for (unsigned char c : {' ', '\t', '\n', '\f', '\r'}) t[c] = kSpace;
  for (int c = 0; c < 256; ++c) {
    if (is_alpha(static_cast<char>(c)) || c == '_') t[c] = kWordStart | kWord;
    else if (is_digit(static_cast<char>(c))) t[c] = kWord | kDigit;
    else if (kSinglePunct[c] != TokenKind::Unknown) t[c] = kPunct1;
  }
  for (unsigned char c : {'.', 'e', 'E', 'x', 'X', 'u', 'U', 'l', 'L'}) t[c] |= kNumberTail;
  for (unsigned char c : {'+', '-', '*', '/', '%', '=', '!', '<', '>', '&', '|', '^'}) t[c] |= kOperator;
  return t;
}();

// The operator whose first byte is at `p` (a kOperator byte), moving `p`
// past it: the longest of the forms that the bytes spell.
inline TokenKind::Tag read_operator(const char* text, size_t n, size_t& p) {
  const char c = text[p++];
  const char d = p < n ? text[p] : '\0';
  const auto two = [&p](TokenKind::Tag t) {
    ++p;
    return t;
  };
  switch (c) {
    case '+': return d == '+' ? two(TokenKind::PlusPlus) : d == '=' ? two(TokenKind::PlusEq) : TokenKind::Plus;
    case '-':
      return d == '-'   ? two(TokenKind::MinusMinus)
             : d == '=' ? two(TokenKind::MinusEq)
             : d == '>' ? two(TokenKind::Arrow)
                        : TokenKind::Minus;
    case '*': return d == '=' ? two(TokenKind::StarEq) : TokenKind::Star;
    case '/': return d == '=' ? two(TokenKind::SlashEq) : TokenKind::Slash;
    case '%': return d == '=' ? two(TokenKind::PercentEq) : TokenKind::Percent;
    case '=': return d == '=' ? two(TokenKind::EqEq) : TokenKind::Eq;
    case '!': return d == '=' ? two(TokenKind::Ne) : TokenKind::Not;
    case '<':
    case '>': {
      const bool lt = c == '<';
      if (d == c) {
        ++p;
        if (p < n && text[p] == '=') return two(lt ? TokenKind::LtLtEq : TokenKind::GtGtEq);
        return lt ? TokenKind::LtLt : TokenKind::GtGt;
      }
      if (d == '=') return two(lt ? TokenKind::Le : TokenKind::Ge);
      return lt ? TokenKind::Lt : TokenKind::Gt;
    }
    case '&': return d == '&' ? two(TokenKind::And) : d == '=' ? two(TokenKind::AmpEq) : TokenKind::Amp;
    case '|': return d == '|' ? two(TokenKind::Or) : d == '=' ? two(TokenKind::PipeEq) : TokenKind::Pipe;
    default: return d == '=' ? two(TokenKind::CaretEq) : TokenKind::Caret;  // '^'
  }
}

}  // namespace

std::optional<char32_t> Lexer::peek() const {
  if (pos >= src.size()) return std::nullopt;
  char32_t c;
  common::unicode::decode_utf8(src, pos, c);
  return c;
}

std::optional<char32_t> Lexer::advance() {
  if (pos >= src.size()) return std::nullopt;
  char32_t c;
  pos += common::unicode::decode_utf8(src, pos, c);
  return c;
}

bool Lexer::eat(char c) {
  if (pos < src.size() && src[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

void Lexer::skip_trivia() {
  const char* text = src.data();
  const size_t n = src.size();
  size_t p = pos;
  while (p < n) {
    const auto c = static_cast<unsigned char>(text[p]);
    if (kCharClass[c] & kSpace) {
      ++p;
    } else if (c == '/' && p + 1 < n && text[p + 1] == '/') {
      size_t nl = src.find('\n', p);
      p = nl == std::string_view::npos ? n : nl;
    } else if (c == '/' && p + 1 < n && text[p + 1] == '*') {
      size_t close = src.find("*/", p + 2);
      if (close == std::string_view::npos) unclosed_comment = p;
      p = close == std::string_view::npos ? n : close + 2;
    } else {
      break;
    }
  }
  pos = p;
}

Token Lexer::next_token() {
  Token t;
  next_into(t);
  return t;
}

void Lexer::next_into(Token& out) {
  // The common tokens (names, keywords, one-byte punctuators, operators,
  // short decimal integers) are read here without a call; everything else
  // (comments, identifiers with their text, other literals) goes on to an
  // out-of-line reader as the last thing done, so that this path needs no
  // registers saved.
  const char* const text = src.data();
  const size_t n = src.size();
  size_t p = pos;
  while (p < n && (kCharClass[static_cast<unsigned char>(text[p])] & kSpace)) ++p;
  start = p;
  TokenKind& kind = out.kind;
  size_t q = p;
  if (p >= n) {
    kind.tag = TokenKind::Eof;
  } else {
    const char c = text[p];
    const uint8_t cls = kCharClass[static_cast<unsigned char>(c)];
    if (cls & kWordStart) {
      ++q;
      while (q < n && (kCharClass[static_cast<unsigned char>(text[q])] & kWord)) ++q;
      kind.tag = TokenKind::keyword_tag(std::string_view(text + p, q - p));
      if (kind.tag == TokenKind::Ident && ident_text) return ident_into(out, q);
    } else if (cls & kPunct1) {
      ++q;
      kind.tag = kSinglePunct[static_cast<unsigned char>(c)];
    } else if (cls & kDigit) {
      // Most numbers are short decimal integers without a suffix. Up to 18
      // digits cannot leave the signed 64-bit range.
      uint64_t v = 0;
      while (q < n && is_digit(text[q])) v = v * 10 + static_cast<uint64_t>(text[q++] - '0');
      const size_t digits = q - p;
      if (!(digits <= 18 && (c != '0' || digits == 1) &&
            (q == n || !(kCharClass[static_cast<unsigned char>(text[q])] & kNumberTail)))) {
        pos = p;
        return other_into(out);
      }
      kind.tag = TokenKind::IntLiteral;
      kind.int_value = static_cast<int64_t>(v);
      kind.int_decimal = true;
      kind.int_unsigned = false;
      kind.int_long = false;
      kind.text.clear();
    } else if (c == '/' && p + 1 < n && (text[p + 1] == '/' || text[p + 1] == '*')) {
      pos = p;
      return comment_then_next(out);
    } else if (cls & kOperator) {
      kind.tag = read_operator(text, n, q);
    } else {
      pos = p;
      return other_into(out);
    }
  }
  pos = q;
  out.span = common::span::Span(static_cast<uint32_t>(p), static_cast<uint32_t>(q), file_id);
}

void Lexer::ident_into(Token& out, size_t end) {
  out.kind.text.assign(src.substr(start, end - start));
  pos = end;
  out.span = common::span::Span(static_cast<uint32_t>(start), static_cast<uint32_t>(end), file_id);
}

void Lexer::comment_then_next(Token& out) {
  skip_trivia();
  next_into(out);
}

void Lexer::other_into(Token& out) {
  read_other(out.kind);
  out.span = common::span::Span(static_cast<uint32_t>(start), static_cast<uint32_t>(pos), file_id);
}

void Lexer::read_other(TokenKind& kind) {
  const char c = src[pos];
  if (is_digit(c)) {
    read_number(kind);
  } else if (c == '"') {
    kind.tag = TokenKind::StringLiteral;
    kind.text.clear();
    kind.string_unclosed = !read_string_literal(kind.text);
  } else if (c == '\'') {
    kind.tag = TokenKind::CharLiteral;
    kind.text.clear();
    kind.code_point = read_char_literal(kind.char_byte, kind.text);
  } else {
    char32_t cp;
    if (static_cast<unsigned char>(c) < 0x80) {
      cp = static_cast<unsigned char>(c);
      ++pos;
    } else {
      cp = *advance();
    }
    kind.tag = read_punct(cp);
    if (kind.tag == TokenKind::Unknown) kind.code_point = cp;
  }
}

void Lexer::read_number(TokenKind& kind) {
  bool hex = starts_with("0x") || starts_with("0X");
  bool floating = false;
  if (hex) {
    pos += 2;
    while (pos < src.size() && is_hex_digit(src[pos])) ++pos;
  } else {
    while (pos < src.size()) {
      char c = src[pos];
      if (is_digit(c)) {
        ++pos;
      } else if (c == 'e' || c == 'E') {
        ++pos;
        floating = true;
        if (pos < src.size() && (src[pos] == '+' || src[pos] == '-')) ++pos;
      } else if (c == '.' && !floating) {
        ++pos;
        floating = true;
      } else {
        break;
      }
    }
  }
  auto is_int_suffix = [](char c) { return c == 'u' || c == 'U' || c == 'l' || c == 'L'; };
  while (pos < src.size() && is_int_suffix(src[pos])) ++pos;
  auto is_float_suffix = [](char c) { return c == 'f' || c == 'F' || c == 'l' || c == 'L'; };
  if (floating && pos < src.size() && is_float_suffix(src[pos])) ++pos;

  std::string_view text = src.substr(start, pos - start);
  // A literal that has no value in C carries the reason as its text, for
  // the parser to report at the literal.
  kind.text.clear();
  auto invalid = [&](const char* what) { kind.text = std::string(what) + " '" + std::string(src.substr(start, pos - start)) + "'"; };
  kind.float_single = false;
  if (floating) {
    kind.tag = TokenKind::FloatLiteral;
    kind.float_value = 0.0;
    bool single = false;
    if (!text.empty() && is_float_suffix(text.back())) {
      single = text.back() == 'f' || text.back() == 'F';
      text.remove_suffix(1);
    }
    kind.float_single = single;
    if (!is_decimal_float(text)) return invalid("invalid floating literal");
    if (!single && short_decimal_value(text, kind.float_value)) return;
    std::string s(text);
    // strtod/strtof round correctly and give inf or 0 when out of range. An
    // f suffix rounds straight to single precision, as C's float constants do.
    kind.float_value =
        single ? static_cast<double>(std::strtof(s.c_str(), nullptr)) : std::strtod(s.c_str(), nullptr);
    return;
  }
  bool is_unsigned = false, is_long = false;
  size_t suffix = 0;
  while (suffix < text.size() && is_int_suffix(text[text.size() - 1 - suffix])) ++suffix;
  const std::string_view suffix_text = text.substr(text.size() - suffix);
  text.remove_suffix(suffix);
  // C's suffixes: u, l or ll (both of one case), u before or after.
  {
    std::string_view rest = suffix_text;
    auto eat_u = [&] {
      if (!rest.empty() && (rest[0] == 'u' || rest[0] == 'U')) rest.remove_prefix(1), is_unsigned = true;
    };
    eat_u();
    if (rest.starts_with("ll") || rest.starts_with("LL")) rest.remove_prefix(2), is_long = true;
    else if (!rest.empty() && (rest[0] == 'l' || rest[0] == 'L')) rest.remove_prefix(1), is_long = true;
    if (!is_unsigned) eat_u();
    if (!rest.empty()) return kind.tag = TokenKind::IntLiteral, invalid("invalid suffix on integer literal");
  }
  bool octal = !hex && text.size() > 1 && text[0] == '0';
  kind.tag = TokenKind::IntLiteral;
  const std::string_view digits = hex ? text.substr(2) : octal ? text.substr(1) : text;
  if (digits.empty()) return invalid("invalid integer literal");
  if (octal && digits.find_first_not_of("01234567") != std::string_view::npos)
    return invalid("invalid digit in octal literal");
  uint64_t v = parse_int(digits, hex ? 16 : octal ? 8 : 10);
  if (v == 0 && digits.find_first_not_of('0') != std::string_view::npos)
    return invalid("integer literal too large for unsigned long");
  // Above the signed 64-bit range a literal is unsigned long in every form.
  if (v > static_cast<uint64_t>(INT64_MAX)) is_unsigned = true;
  kind.tag = TokenKind::IntLiteral;
  kind.int_value = static_cast<int64_t>(v);
  kind.int_decimal = !hex && !octal;
  kind.int_unsigned = is_unsigned;
  kind.int_long = is_long;
}

Lexer::Escape Lexer::read_escape() {
  auto c = advance();
  if (!c) return {0, false};
  switch (*c) {
    case 'n': return {'\n', false};
    case 't': return {'\t', false};
    case 'r': return {'\r', false};
    case 'a': return {'\a', false};
    case 'b': return {'\b', false};
    case 'f': return {'\f', false};
    case 'v': return {'\v', false};
    case 'e':
    case 'E': return {0x1B, false};  // escape, as gcc and clang read it
    case 'x': {
      // At least one hex digit; without one, "\x" stands for the letter.
      if (pos >= src.size() || hex_digit(src[pos]) < 0) return {'x', false};
      uint32_t v = 0;
      for (int d; pos < src.size() && (d = hex_digit(src[pos])) >= 0; ++pos) v = (v << 4 | static_cast<uint32_t>(d)) & 0xFFFF;
      return {v & 0xFF, true};  // a char holds the low byte
    }
    case 'u':
    case 'U': {
      // A universal character name: exactly 4 or 8 hex digits naming a code
      // point, which a string holds as UTF-8. Anything else stands for the
      // letter, as before.
      const size_t n = *c == 'u' ? 4 : 8;
      if (src.size() - pos < n) break;
      uint32_t v = 0;
      for (size_t i = 0; i < n; ++i) {
        const int d = hex_digit(src[pos + i]);
        if (d < 0) return {*c, false};
        v = v << 4 | static_cast<uint32_t>(d);
      }
      if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) break;
      pos += n;
      return {v, false};
    }
    default: break;
  }
  if (int d = octal_digit(static_cast<char>(*c)); d >= 0 && *c < 0x80) {
    uint32_t v = static_cast<uint32_t>(d);
    for (int n = 1, e; n < 3 && pos < src.size() && (e = octal_digit(src[pos])) >= 0; ++n, ++pos) v = v * 8 + static_cast<uint32_t>(e);
    return {v & 0xFF, true};
  }
  return {*c, false};
}

char32_t Lexer::read_char_literal(bool& byte, std::string& reason) {
  const size_t open = pos;
  ++pos;  // opening quote
  char32_t value = 0;
  byte = false;
  bool one = false;
  if (auto c = peek()) {
    if (*c == '\\') {
      ++pos;
      Escape e = read_escape();
      value = e.value;
      byte = e.byte;
      one = true;
    } else if (*c != '\'') {
      value = *advance();
      one = true;
    }
  }
  if (eat('\'') && one) return value;
  // C gives a value only to one character between two quotes. The message
  // names the literal up to its closing quote when its line has one.
  size_t end = open + 1;
  while (end < src.size() && src[end] != '\'' && src[end] != '\n')
    end += src[end] == '\\' && end + 1 < src.size() && src[end + 1] != '\n' ? 2 : 1;
  if (end < src.size() && src[end] == '\'')
    reason = "invalid character constant " + std::string(src.substr(open, end + 1 - open));
  else
    reason = "missing terminating ' character";
  return value;
}

bool Lexer::read_string_literal(std::string& text) {
  ++pos;  // opening quote
  while (pos < src.size()) {
    char c = src[pos];
    if (c == '\n') return false;
    if (c == '"') {
      ++pos;
      return true;
    }
    if (c == '\\') {
      ++pos;
      if (pos < src.size()) {
        // A numeric escape is one byte, which need not be valid UTF-8 alone.
        Escape e = read_escape();
        if (e.byte) text.push_back(static_cast<char>(e.value));
        else format::append_utf8(text, e.value);
      }
      continue;
    }
    size_t from = pos;
    advance();
    text.append(src.substr(from, pos - from));
  }
  return false;
}

TokenKind::Tag Lexer::read_punct(char32_t c) {
  switch (c) {
    case '+': return eat('+') ? TokenKind::PlusPlus : eat('=') ? TokenKind::PlusEq : TokenKind::Plus;
    case '-':
      return eat('-') ? TokenKind::MinusMinus
             : eat('=') ? TokenKind::MinusEq
             : eat('>') ? TokenKind::Arrow
                        : TokenKind::Minus;
    case '*': return eat('=') ? TokenKind::StarEq : TokenKind::Star;
    case '/': return eat('=') ? TokenKind::SlashEq : TokenKind::Slash;
    case '%': return eat('=') ? TokenKind::PercentEq : TokenKind::Percent;
    case '=': return eat('=') ? TokenKind::EqEq : TokenKind::Eq;
    case '!': return eat('=') ? TokenKind::Ne : TokenKind::Not;
    case '<':
      if (eat('<')) return eat('=') ? TokenKind::LtLtEq : TokenKind::LtLt;
      return eat('=') ? TokenKind::Le : TokenKind::Lt;
    case '>':
      if (eat('>')) return eat('=') ? TokenKind::GtGtEq : TokenKind::GtGt;
      return eat('=') ? TokenKind::Ge : TokenKind::Gt;
    case '&': return eat('&') ? TokenKind::And : eat('=') ? TokenKind::AmpEq : TokenKind::Amp;
    case '|': return eat('|') ? TokenKind::Or : eat('=') ? TokenKind::PipeEq : TokenKind::Pipe;
    case '^': return eat('=') ? TokenKind::CaretEq : TokenKind::Caret;
    case '~': return TokenKind::Tilde;
    case '.': return TokenKind::Dot;
    case '?': return TokenKind::Question;
    case ':': return TokenKind::Colon;
    case ',': return TokenKind::Comma;
    case ';': return TokenKind::Semicolon;
    case '(': return TokenKind::LParen;
    case ')': return TokenKind::RParen;
    case '[': return TokenKind::LBracket;
    case ']': return TokenKind::RBracket;
    case '{': return TokenKind::LBrace;
    case '}': return TokenKind::RBrace;
    default: return TokenKind::Unknown;
  }
}

}  // namespace lexer::lexer
