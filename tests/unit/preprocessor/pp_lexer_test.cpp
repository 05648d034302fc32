/*
 * Checks the token stream of PpLexer by flattening it into one string per input, so that a table
 * of sources and expected strings covers kinds, texts and order together. The helper also checks
 * each token's line and where Eof starts. A second test steps a lexer by hand to see what is left
 * after a token and what happens past the end.
 */
#include <gtest/gtest.h>
#include <string>

#include "preprocessor/pp_lexer.h"

using preprocessor::pp_lexer::PpLexer;
using preprocessor::pp_lexer::PpTokenKind;

namespace {

const char* kind_name(PpTokenKind k) {
  switch (k) {
    case PpTokenKind::Eof: return "Eof";
    case PpTokenKind::Newline: return "Newline";
    case PpTokenKind::Identifier: return "Ident";
    case PpTokenKind::Number: return "Number";
    case PpTokenKind::StringLiteral: return "Str";
    case PpTokenKind::CharLiteral: return "Char";
    case PpTokenKind::Punct: return "Punct";
    case PpTokenKind::Whitespace: return "Ws";
    case PpTokenKind::LineContinuation: return "Cont";
    case PpTokenKind::LineComment: return "LineCmt";
    case PpTokenKind::BlockComment: return "BlockCmt";
  }
  return "?";
}

// "Kind[text]" per token, up to and including Eof.
std::string lex(std::string_view src) {
  PpLexer lx(src, 3);
  std::string out;
  // The bound makes a lexer that never reaches Eof fail with "<no Eof>" instead of hanging the
  // test.
  for (int guard = 0; guard < 1000; ++guard) {
    auto t = lx.next_token();
    // The line is the one given to the constructor, also for tokens after a line feed in src.
    EXPECT_EQ(t.line, 3u);
    if (!out.empty()) out += ' ';
    out += kind_name(t.kind);
    // Newline, LineContinuation and Eof are expected with empty text, so they print without
    // brackets.
    if (!t.text.empty()) out += "[" + std::string(t.text) + "]";
    if (t.kind == PpTokenKind::Eof) {
      EXPECT_EQ(t.start, src.size());
      return out;
    }
  }
  return "<no Eof>";
}

}  // namespace

TEST(PpLexer, Tokens) {
  struct Case { const char* src; const char* tokens; };
  // A sign ends a number, so 1e+5 gives three tokens, while é stays one Punct.
  const Case cases[] = {
      {"", "Eof"},
      {"a /* b", "Ident[a] Ws[ ] BlockCmt[/* ] Ident[b] Eof"},
      {"x/**/y/*z*/", "Ident[x] BlockCmt[/**/] Ident[y] BlockCmt[/*z*/] Eof"},
      {"/", "Punct[/] Eof"},
      {"/+", "Punct[/] Punct[+] Eof"},
      {"a // c\nb", "Ident[a] Ws[ ] LineCmt[// c\n] Ident[b] Eof"},
      {"0x1F 1.5e3 1e+5 1_0", "Number[0x1F] Ws[ ] Number[1.5e3] Ws[ ] Number[1e] Punct[+] Number[5] Ws[ ] "
                              "Number[1] Ident[_0] Eof"},
      {"\"a\\\"b\" 'c'", "Str[\"a\\\"b\"] Ws[ ] Char['c'] Eof"},
      {"\"open", "Str[\"open] Eof"},
      {"\"x\\", "Str[\"x] Eof"},
      {"\"two\nlines\"", "Str[\"two\nlines\"] Eof"},
      {"\v\t\f\r ", "Punct[\v] Ws[\t\f\r ] Eof"},
      {"a\\\nb\\c", "Ident[a] Cont Ident[b] Punct[\\] Ident[c] Eof"},
      {"##(),\n", "Punct[#] Punct[#] Punct[(] Punct[)] Punct[,] Newline Eof"},
      {"é", "Punct[é] Eof"},
  };
  for (const auto& c : cases) EXPECT_EQ(lex(c.src), c.tokens) << c.src;
}

TEST(PpLexer, EofRepeatsAndRemaining) {
  PpLexer lx("ab cd", 0);
  lx.next_token();
  EXPECT_EQ(lx.remaining(), " cd");
  lx.next_token();
  lx.next_token();
  // The three calls above used up "ab", the blank and "cd", so both rounds must give the same
  // empty Eof at offset 5.
  for (int i = 0; i < 2; ++i) {
    auto t = lx.next_token();
    EXPECT_EQ(t.kind, PpTokenKind::Eof);
    EXPECT_EQ(t.start, 5u);
    EXPECT_EQ(t.end, 5u);
  }
  EXPECT_FALSE(lx.advance());
}
