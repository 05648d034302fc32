// Token kinds of the C lexer, the keyword lookup and their debug text.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "common/span.h"

namespace lexer::token {

// A token kind with its payload. `tag` says which kind it is; only the
// payload field that belongs to the tag is meaningful (the rest stay zero or
// empty, so equality can compare all of them).
struct TokenKind {
  // The order is fixed: a tag's value is its position (0..86).
  enum Tag : uint8_t {
    // With payload.
    IntLiteral,    // int_value
    FloatLiteral,  // float_value
    CharLiteral,   // code_point
    StringLiteral, // text (escapes decoded, no quotes)
    Ident,         // text
    // Keywords.
    Auto, Register, Static, Extern, Typedef, Void, Char, Short, Int, Long, Float, Double, Signed,
    Unsigned, Bool, Const, Volatile, Restrict, Struct, Union, Enum, If, Else, Switch, Case, Default,
    While, Do, For, Break, Continue, Goto, Return, Sizeof, Inline,
    // Punctuators.
    Plus, Minus, Star, Slash, Percent, EqEq, Ne, Lt, Gt, Le, Ge, And, Or, Not, Amp, Pipe, Caret,
    Tilde, LtLt, GtGt, Eq, PlusEq, MinusEq, StarEq, SlashEq, PercentEq, AmpEq, PipeEq, CaretEq,
    LtLtEq, GtGtEq, PlusPlus, MinusMinus, Dot, Arrow, Question, Colon, Comma, Semicolon, LParen,
    RParen, LBracket, RBracket, LBrace, RBrace,
    // End of text, and one code point that starts no token (code_point).
    Eof,
    Unknown,
  };
  static constexpr int kCount = Unknown + 1;

  Tag tag = Eof;
  int64_t int_value = 0;  // the literal's 64-bit pattern
  // How an integer literal was written, which decides its C type: in base
  // 10, with a "u" suffix (also set for values above the signed 64-bit
  // range, which are unsigned whatever the suffix), with an "l" suffix.
  bool int_decimal = true;
  bool int_unsigned = false;
  bool int_long = false;
  double float_value = 0.0;
  // A floating literal with an "f" suffix: C gives it type float (its value
  // is then rounded to single precision).
  bool float_single = false;
  char32_t code_point = 0;
  // A character literal written as a numeric escape ('\xe9', '\351'): its
  // code point is one byte of a char, which is signed. Any other character
  // literal stands for its code point.
  bool char_byte = false;
  // A string literal that its line or the text ended before its closing
  // quote: C gives it no value, and the parser reports it.
  bool string_unclosed = false;
  std::string text;

  TokenKind() = default;
  // Payload-less kinds convert implicitly: `TokenKind k = TokenKind::Semicolon;`.
  TokenKind(Tag t) : tag(t) {}

  static TokenKind int_literal(int64_t v, bool decimal = true, bool is_unsigned = false, bool is_long = false);
  static TokenKind float_literal(double v, bool single = false);
  static TokenKind char_literal(char32_t c);
  static TokenKind string_literal(std::string s);
  static TokenKind ident(std::string s);
  static TokenKind unknown(char32_t c);

  // The keyword whose C word is exactly `word` (case-sensitive), or nothing.
  static std::optional<TokenKind> keyword_from_str(std::string_view word);
  // The same as a tag, Ident when `word` is no keyword.
  static Tag keyword_tag(std::string_view word);

  // Every payload field back to its empty value, so that equal tokens
  // compare equal; the text keeps its storage for reuse.
  void clear_payload() {
    int_value = 0;
    int_decimal = true;
    int_unsigned = false;
    int_long = false;
    float_value = 0.0;
    float_single = false;
    code_point = 0;
    char_byte = false;
    string_unclosed = false;
    text.clear();
  }
  // Takes `from`'s tag and payload. Only a non-empty text changes hands:
  // `from` is left with this kind's old text storage, to be overwritten.
  void take(TokenKind& from) {
    tag = from.tag;
    int_value = from.int_value;
    int_decimal = from.int_decimal;
    int_unsigned = from.int_unsigned;
    int_long = from.int_long;
    float_value = from.float_value;
    float_single = from.float_single;
    code_point = from.code_point;
    char_byte = from.char_byte;
    string_unclosed = from.string_unclosed;
    if (from.text.empty()) text.clear();
    else text.swap(from.text);
  }

  bool is(Tag t) const { return tag == t; }
  bool is_keyword() const { return tag >= Auto && tag <= Inline; }

  // Debug text: "Semicolon", "IntLiteral(42)" (unsigned literals in unsigned decimal), "FloatLiteral(1e16)",
  // "StringLiteral(\"a\\\"b\")", "CharLiteral('\\'')", "Unknown('\\u{b}')".
  std::string debug() const;

  // Same tag and same payload (floats compare as doubles).
  friend bool operator==(const TokenKind& a, const TokenKind& b);
};

namespace keyword_detail {

// C words of the keyword tags Auto..Inline, in tag order.
inline constexpr std::array<std::string_view, TokenKind::Inline - TokenKind::Auto + 1> kKeywords = {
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

inline constexpr KeywordTable kKeywordTable = make_keyword_table();
static_assert(!kKeywordTable.clash, "two keywords share a length, first and last byte");

}  // namespace keyword_detail

// Inline: the lexer asks once per name or keyword.
inline TokenKind::Tag TokenKind::keyword_tag(std::string_view word) {
  using namespace keyword_detail;
  // Keywords are 2 to 8 bytes long.
  if (word.size() < 2 || word.size() > 8) return Ident;
  const uint8_t k = kKeywordTable.at[word.size()][static_cast<unsigned char>(word.front()) & 31]
                                    [static_cast<unsigned char>(word.back()) & 31];
  if (k == 0xFF) return Ident;
  const std::string_view kw = kKeywords[k];
  for (size_t i = 0; i < kw.size(); ++i)
    if (kw[i] != word[i]) return Ident;
  return static_cast<Tag>(Auto + k);
}

// The variant name of a tag: "IntLiteral", "Semicolon", "Eof".
std::string_view tag_name(TokenKind::Tag t);

// Writes the debug text (so test frameworks print kinds readably).
std::ostream& operator<<(std::ostream& os, const TokenKind& k);

struct Token {
  TokenKind kind;
  common::span::Span span;
};

}  // namespace lexer::token
