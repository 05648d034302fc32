// The preprocessor's own lexer: cuts text into tokens whose texts, joined,
// give the text back (line feeds and line continuations are carried as kinds
// only). It knows nothing of macros or keywords and never fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace preprocessor::pp_lexer {

enum class PpTokenKind : uint8_t {
  Eof,
  Newline,           // one line feed (no text)
  Identifier,
  Number,
  StringLiteral,     // with its quotes and escapes
  CharLiteral,       // with its quotes and escapes
  Punct,             // exactly one character
  Whitespace,        // run of spaces, tabs, form feeds and carriage returns
  LineContinuation,  // backslash + line feed (no text)
  LineComment,       // from "//" through its line feed
  BlockComment,      // from "/*" through "*/"
};

struct PpToken {
  PpTokenKind kind = PpTokenKind::Eof;
  // The token's text, borrowed from the lexer's source (empty for Eof,
  // Newline and LineContinuation).
  std::string_view text;
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t line = 0;

  bool is_punct(char c) const { return kind == PpTokenKind::Punct && text.size() == 1 && text[0] == c; }
};

struct PpLexer {
  std::string_view src;
  size_t pos = 0;
  size_t start = 0;
  uint32_t line = 0;

  PpLexer(std::string_view source, uint32_t line_number) : src(source), line(line_number) {}

  std::string_view remaining() const { return src.substr(pos); }
  std::optional<char32_t> advance();
  PpToken next_token();

 private:
  PpToken make(PpTokenKind kind, size_t text_end) const;
  void read_quoted(char quote, size_t& text_end);
};

}  // namespace preprocessor::pp_lexer
