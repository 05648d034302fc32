/*
 * Builds token kinds that carry a payload, looks up keywords, and compares and prints kinds. Each
 * factory starts from a bare tag, whose payload fields hold their defaults, and fills in only the
 * fields its kind uses. Equality relies on this: it compares every field whatever the tag, so a
 * stale value in an unused one would make equal tokens differ. The debug text goes the other way,
 * choosing by tag the one payload to show.
 */
#include "lexer/token.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>

#include "lexer/format.h"

namespace lexer::token {

namespace {

// Indexed by tag, so the names must stand in the order of the Tag enum. Too many names fail to
// compile, but a missing one would shift its successors and leave the last entry empty.
constexpr std::array<std::string_view, TokenKind::kCount> kNames = {
    "IntLiteral", "FloatLiteral", "CharLiteral", "StringLiteral", "Ident",
    "Auto", "Register", "Static", "Extern", "Typedef", "Void", "Char", "Short", "Int", "Long",
    "Float", "Double", "Signed", "Unsigned", "Bool", "Const", "Volatile", "Restrict", "Struct",
    "Union", "Enum", "If", "Else", "Switch", "Case", "Default", "While", "Do", "For", "Break",
    "Continue", "Goto", "Return", "Sizeof", "Inline",
    "Plus", "Minus", "Star", "Slash", "Percent", "EqEq", "Ne", "Lt", "Gt", "Le", "Ge", "And", "Or",
    "Not", "Amp", "Pipe", "Caret", "Tilde", "LtLt", "GtGt", "Eq", "PlusEq", "MinusEq", "StarEq",
    "SlashEq", "PercentEq", "AmpEq", "PipeEq", "CaretEq", "LtLtEq", "GtGtEq", "PlusPlus",
    "MinusMinus", "Dot", "Arrow", "Question", "Colon", "Comma", "Semicolon", "LParen", "RParen",
    "LBracket", "RBracket", "LBrace", "RBrace",
    "Eof", "Unknown",
};


}  // namespace

TokenKind TokenKind::int_literal(int64_t v, bool decimal, bool is_unsigned, bool is_long) {
  TokenKind k(IntLiteral);
  k.int_value = v;
  k.int_decimal = decimal;
  k.int_unsigned = is_unsigned;
  k.int_long = is_long;
  return k;
}

TokenKind TokenKind::float_literal(double v, bool single) {
  TokenKind k(FloatLiteral);
  k.float_value = v;
  k.float_single = single;
  return k;
}

TokenKind TokenKind::char_literal(char32_t c) {
  TokenKind k(CharLiteral);
  k.code_point = c;
  return k;
}

TokenKind TokenKind::string_literal(std::string s) {
  TokenKind k(StringLiteral);
  k.text = std::move(s);
  return k;
}

TokenKind TokenKind::ident(std::string s) {
  TokenKind k(Ident);
  k.text = std::move(s);
  return k;
}

TokenKind TokenKind::unknown(char32_t c) {
  TokenKind k(Unknown);
  k.code_point = c;
  return k;
}

std::optional<TokenKind> TokenKind::keyword_from_str(std::string_view word) {
  const Tag t = keyword_tag(word);
  // Ident doubles as the "no keyword" answer, which is unambiguous because no keyword carries that
  // tag.
  if (t == Ident) return std::nullopt;
  return TokenKind(t);
}

std::string_view tag_name(TokenKind::Tag t) { return kNames[t]; }

std::string TokenKind::debug() const {
  std::string out(tag_name(tag));
  switch (tag) {
    case IntLiteral:
      // The same bits read differently by signedness: an int_value of -1 prints as
      // 18446744073709551615 when int_unsigned is set. The decimal and long flags are not shown,
      // so unequal literals can print alike.
      out += "(" + (int_unsigned ? std::to_string(static_cast<uint64_t>(int_value)) : std::to_string(int_value)) + ")";
      break;
    case FloatLiteral: out += "(" + format::float_debug(float_value) + ")"; break;
    case CharLiteral:
    case Unknown: out += "(" + format::char_debug(code_point) + ")"; break;
    case StringLiteral:
    case Ident: out += "(" + format::string_debug(text) + ")"; break;
    default: break;
  }
  return out;
}

bool operator==(const TokenKind& a, const TokenKind& b) {
  // Comparing doubles with == makes 0.0 equal -0.0, and a NaN literal unequal even to itself.
  return a.tag == b.tag && a.int_value == b.int_value && a.int_decimal == b.int_decimal &&
         a.int_unsigned == b.int_unsigned && a.int_long == b.int_long && a.float_value == b.float_value &&
         a.float_single == b.float_single && a.code_point == b.code_point &&
         a.char_byte == b.char_byte && a.string_unclosed == b.string_unclosed && a.text == b.text;
}

std::ostream& operator<<(std::ostream& os, const TokenKind& k) { return os << k.debug(); }

}  // namespace lexer::token
