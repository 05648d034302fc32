#include "lexer/token.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>

#include "lexer/format.h"

namespace lexer::token {

namespace {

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

// C words of the keyword tags Auto..Inline, in tag order.
constexpr std::array<std::string_view, TokenKind::Inline - TokenKind::Auto + 1> kKeywords = {
    "auto", "register", "static", "extern", "typedef", "void", "char", "short", "int", "long",
    "float", "double", "signed", "unsigned", "_Bool", "const", "volatile", "restrict", "struct",
    "union", "enum", "if", "else", "switch", "case", "default", "while", "do", "for", "break",
    "continue", "goto", "return", "sizeof", "inline",
};

// Keyword numbers (position in kKeywords) by length, first and last byte
// (each taken modulo 32), 0xFF where no keyword has that shape: one load
// turns away most identifiers, and a keyword is then confirmed by one
// comparison.
struct KeywordTable {
  uint8_t at[9][32][32];
  bool clash = false;  // two keywords of one shape: the table would be wrong
};

constexpr KeywordTable make_keyword_table() {
  KeywordTable t{};
  for (auto& by_first : t.at)
    for (auto& by_last : by_first)
      for (auto& i : by_last) i = 0xFF;
  for (size_t k = 0; k < kKeywords.size(); ++k) {
    const std::string_view w = kKeywords[k];
    uint8_t& slot = t.at[w.size()][static_cast<unsigned char>(w.front()) & 31][static_cast<unsigned char>(w.back()) & 31];
    if (slot != 0xFF) t.clash = true;
    slot = static_cast<uint8_t>(k);
  }
  return t;
}

constexpr KeywordTable kKeywordTable = make_keyword_table();
static_assert(!kKeywordTable.clash, "two keywords share a length, first and last byte");

}  // namespace

TokenKind TokenKind::int_literal(int64_t v, bool decimal, bool is_unsigned, bool is_long) {
  TokenKind k(IntLiteral);
  k.int_value = v;
  k.int_decimal = decimal;
  k.int_unsigned = is_unsigned;
  k.int_long = is_long;
  return k;
}

TokenKind TokenKind::float_literal(double v) {
  TokenKind k(FloatLiteral);
  k.float_value = v;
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

TokenKind::Tag TokenKind::keyword_tag(std::string_view word) {
  // Keywords are 2 to 8 bytes long.
  if (word.size() < 2 || word.size() > 8) return Ident;
  const uint8_t k = kKeywordTable.at[word.size()][static_cast<unsigned char>(word.front()) & 31]
                                    [static_cast<unsigned char>(word.back()) & 31];
  if (k == 0xFF) return Ident;
  const std::string_view kw = kKeywords[k];
  return std::equal(kw.begin(), kw.end(), word.begin()) ? static_cast<Tag>(Auto + k) : Ident;
}

std::optional<TokenKind> TokenKind::keyword_from_str(std::string_view word) {
  const Tag t = keyword_tag(word);
  if (t == Ident) return std::nullopt;
  return TokenKind(t);
}

std::string_view tag_name(TokenKind::Tag t) { return kNames[t]; }

std::string TokenKind::debug() const {
  std::string out(tag_name(tag));
  switch (tag) {
    case IntLiteral:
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
  return a.tag == b.tag && a.int_value == b.int_value && a.int_decimal == b.int_decimal &&
         a.int_unsigned == b.int_unsigned && a.int_long == b.int_long && a.float_value == b.float_value &&
         a.code_point == b.code_point && a.text == b.text;
}

std::ostream& operator<<(std::ostream& os, const TokenKind& k) { return os << k.debug(); }

}  // namespace lexer::token
