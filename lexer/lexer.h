// The C lexer: cuts preprocessed text into tokens, one per call. It never
// fails: unusable text becomes Unknown tokens, bad numbers read as 0. A
// literal C gives no value (a bad number, a character or string literal
// without its closing quote) says so in its token, and an unclosed comment
// is remembered, for the parser to report.
// String literal texts are bytes: octal and hexadecimal escapes may make
// them invalid UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "common/span.h"
#include "lexer/token.h"

namespace lexer::lexer {

struct Lexer {
  std::string_view src;  // borrowed for the lexer's lifetime, UTF-8
  size_t pos = 0;        // cursor, always on a character boundary
  size_t start = 0;      // where the token being read began
  common::span::FileId file_id;
  // Whether identifier tokens carry their text. A caller that reads names
  // from the source by their spans (text_of) turns it off and saves a copy
  // per identifier; the text then keeps whatever it held.
  bool ident_text = true;
  // Where a block comment that the text ended inside began, if one did.
  std::optional<size_t> unclosed_comment;

  Lexer(std::string_view source, common::span::FileId file) : src(source), file_id(file) {}

  // The source text a span of this lexer's tokens covers.
  std::string_view text_of(common::span::Span s) const { return src.substr(s.start, s.end - s.start); }
  // The character at the cursor, or nothing at the end.
  std::optional<char32_t> peek() const;
  // The character at the cursor, moving past it; nothing (and no move) at the end.
  std::optional<char32_t> advance();
  // The next token; Eof with an empty span at the end, on every further call too.
  token::Token next_token();
  // The same, written over `out`: its text keeps its storage, so a parser
  // that reads every token into the same few slots allocates only for long
  // identifiers and strings. Only the payload field of the new token's kind
  // is written; the others keep what they held (zero in a fresh token).
  void next_into(token::Token& out);

 private:
  bool starts_with(std::string_view s) const { return src.substr(pos).starts_with(s); }
  bool eat(char c);
  void skip_trivia();
  // The rarer ends of next_into, each finishing the token (`start` set, the
  // cursor at the token or, for ident_into, the name's end at `end`).
  void ident_into(token::Token& out, size_t end);
  void comment_then_next(token::Token& out);
  void other_into(token::Token& out);
  // A token other than a name, keyword, one-byte punctuator or short
  // decimal integer, starting at the cursor.
  void read_other(token::TokenKind& kind);
  void read_number(token::TokenKind& kind);
  // The value, and in `byte` whether it came from a numeric escape; `reason`
  // says why C gives the literal no value, or stays empty.
  char32_t read_char_literal(bool& byte, std::string& reason);
  // Whether the literal was closed.
  bool read_string_literal(std::string& text);
  token::TokenKind::Tag read_punct(char32_t c);
  // An escape's value; `byte` for octal and hexadecimal escapes, which give
  // one byte rather than a character.
  struct Escape {
    char32_t value;
    bool byte;
  };
  Escape read_escape();
};

}  // namespace lexer::lexer
