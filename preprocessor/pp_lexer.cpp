/*
 * Cuts text into tokens, choosing the kind by the first byte or two. next_token sets start to pos,
 * moves pos past the token and has make build it from both. Tokens borrow from src, whose bytes
 * must outlive them, and carry the line number given at construction, as nothing here counts
 * lines. Once the text is used up, further calls keep returning Eof.
 */
#include "preprocessor/pp_lexer.h"

#include "common/unicode.h"

namespace preprocessor::pp_lexer {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::optional<char32_t> PpLexer::advance() {
  if (pos >= src.size()) return std::nullopt;
  char32_t c;
  pos += common::unicode::decode_utf8(src, pos, c);
  return c;
}

// pos must already be past the token, as it becomes `end`; text_end may lie before it, where
// consumed bytes stay out of the text.
PpToken PpLexer::make(PpTokenKind kind, size_t text_end) const {
  PpToken t;
  t.kind = kind;
  t.text = src.substr(start, text_end - start);
  t.start = static_cast<uint32_t>(start);
  t.end = static_cast<uint32_t>(pos);
  t.line = line;
  return t;
}

// Consumes a literal after its opening quote, up to and including the
// closing one or to the end of the text. A backslash takes the next
// character with it; one that ends the text is consumed but left out.
void PpLexer::read_quoted(char quote, size_t& text_end) {
  // A line feed does not end the literal, so an unpaired quote takes the rest of the text.
  while (pos < src.size()) {
    char c = src[pos];
    if (c == '\\') {
      ++pos;
      if (pos >= src.size()) {
        text_end = pos - 1;
        return;
      }
      advance();
      continue;
    }
    advance();
    if (c == quote) break;
  }
  text_end = pos;
}

PpToken PpLexer::next_token() {
  start = pos;
  if (pos >= src.size()) return make(PpTokenKind::Eof, pos);
  char c = src[pos];
  if (is_blank(c)) {
    while (pos < src.size() && is_blank(src[pos])) ++pos;
    return make(PpTokenKind::Whitespace, pos);
  }
  if (c == '\n') {
    ++pos;
    return make(PpTokenKind::Newline, start);
  }
  if (is_alpha(c) || c == '_') {
    while (pos < src.size() && (is_alpha(src[pos]) || is_digit(src[pos]) || src[pos] == '_')) ++pos;
    return make(PpTokenKind::Identifier, pos);
  }
  // No sign or underscore belongs to a number: 1e+5 gives 1e, + and 5.
  if (is_digit(c)) {
    while (pos < src.size() && (is_alpha(src[pos]) || is_digit(src[pos]) || src[pos] == '.')) ++pos;
    return make(PpTokenKind::Number, pos);
  }
  if (c == '/' && src.size() - pos >= 2) {
    char n = src[pos + 1];
    if (n == '*') {
      pos += 2;
      while (src.size() - pos >= 2 && !remaining().starts_with("*/")) advance();
      if (remaining().starts_with("*/")) pos += 2;
      return make(PpTokenKind::BlockComment, pos);
    }
    if (n == '/') {
      size_t nl = src.find('\n', pos);
      pos = nl == std::string_view::npos ? src.size() : nl + 1;
      return make(PpTokenKind::LineComment, pos);
    }
  }
  if (c == '\\' && pos + 1 < src.size() && src[pos + 1] == '\n') {
    pos += 2;
    return make(PpTokenKind::LineContinuation, start);
  }
  if (c == '"' || c == '\'') {
    ++pos;
    size_t text_end = pos;
    read_quoted(c, text_end);
    return make(c == '"' ? PpTokenKind::StringLiteral : PpTokenKind::CharLiteral, text_end);
  }
  // A non-ASCII character stays whole; an operator such as == comes as two tokens.
  advance();
  return make(PpTokenKind::Punct, pos);
}

}  // namespace preprocessor::pp_lexer
