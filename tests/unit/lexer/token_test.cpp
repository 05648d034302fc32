/*
 * Checks the numeric order of the TokenKind tags, the lookup of keyword spellings, the debug text
 * of kinds with and without a payload, and equality. The first three tests are tables walked by a
 * loop, so a new case is one more row or word. No state is shared, yet the tests lean on the same
 * numbering: the keyword test counts up from Auto, which works only while the keyword tags are
 * consecutive.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "lexer/format.h"
#include "lexer/token.h"

using lexer::token::TokenKind;

TEST(TokenKind, OrderAndNames) {
  // Spot checks across the fixed order: first, keyword bounds, punctuator
  // bounds, last.
  struct Case { TokenKind::Tag tag; int number; const char* name; };
  // The bounds fix the size of each group: keywords fill 5 to 39, which is 35 tags, and
  // punctuators fill 40 to 84. A tag added or removed in the middle shifts the later numbers, and
  // the rows after it fail.
  const Case cases[] = {
      {TokenKind::IntLiteral, 0, "IntLiteral"}, {TokenKind::Ident, 4, "Ident"},
      {TokenKind::Auto, 5, "Auto"},             {TokenKind::Bool, 19, "Bool"},
      {TokenKind::Inline, 39, "Inline"},        {TokenKind::Plus, 40, "Plus"},
      {TokenKind::GtGtEq, 70, "GtGtEq"},        {TokenKind::RBrace, 84, "RBrace"},
      {TokenKind::Eof, 85, "Eof"},              {TokenKind::Unknown, 86, "Unknown"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<int>(c.tag), c.number) << c.name;
    EXPECT_EQ(lexer::token::tag_name(c.tag), c.name);
  }
}

TEST(TokenKind, KeywordFromStr) {
  // Must stay in tag order, since the loop expects the next number for each word: "auto" gives 5,
  // "register" 6 and "inline", the 35th word, 39.
  const char* words[] = {"auto", "register", "static", "extern", "typedef", "void", "char",
                         "short", "int", "long", "float", "double", "signed", "unsigned", "_Bool",
                         "const", "volatile", "restrict", "struct", "union", "enum", "if", "else",
                         "switch", "case", "default", "while", "do", "for", "break", "continue",
                         "goto", "return", "sizeof", "inline"};
  int tag = TokenKind::Auto;
  for (const char* w : words) {
    auto k = TokenKind::keyword_from_str(w);
    // ASSERT rather than EXPECT, because the next line dereferences the result.
    ASSERT_TRUE(k) << w;
    EXPECT_EQ(k->tag, tag++) << w;
  }
  // Only an exact spelling matches: the tag's own name "Bool" misses, and so do a changed case, a
  // trailing character and the empty string.
  for (const char* w : {"", "Bool", "bool", "_bool", "Auto", "inline1", "main", "_Complex"})
    EXPECT_FALSE(TokenKind::keyword_from_str(w)) << w;
  EXPECT_EQ(TokenKind::keyword_from_str("_Bool")->debug(), "Bool");
}

TEST(TokenKind, DebugText) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case { TokenKind kind; const char* text; };
  // Floats switch to an exponent at 1e16 and somewhere between 0.0001 and 1e-5; otherwise they
  // keep a decimal point, so 1.0 never looks like an integer. A quote is escaped only inside its
  // own kind of literal. The string holding a NUL is built with an explicit length of 2, as a
  // plain C string would end at the NUL.
  const Case cases[] = {
      {TokenKind::Semicolon, "Semicolon"},
      {TokenKind::Int, "Int"},
      {TokenKind::Eof, "Eof"},
      {TokenKind::int_literal(42), "IntLiteral(42)"},
      {TokenKind::int_literal(-1), "IntLiteral(-1)"},
      {TokenKind::float_literal(1.0), "FloatLiteral(1.0)"},
      {TokenKind::float_literal(0.5), "FloatLiteral(0.5)"},
      {TokenKind::float_literal(100.0), "FloatLiteral(100.0)"},
      {TokenKind::float_literal(0.0001), "FloatLiteral(0.0001)"},
      {TokenKind::float_literal(1e-5), "FloatLiteral(1e-5)"},
      {TokenKind::float_literal(1.5e-5), "FloatLiteral(1.5e-5)"},
      {TokenKind::float_literal(1e16), "FloatLiteral(1e16)"},
      {TokenKind::float_literal(9999999999999998.0), "FloatLiteral(9999999999999998.0)"},
      {TokenKind::float_literal(1.2345e20), "FloatLiteral(1.2345e20)"},
      {TokenKind::float_literal(0.1), "FloatLiteral(0.1)"},
      {TokenKind::float_literal(static_cast<double>(0.1f)), "FloatLiteral(0.10000000149011612)"},
      {TokenKind::float_literal(0.0), "FloatLiteral(0.0)"},
      {TokenKind::float_literal(-2.5), "FloatLiteral(-2.5)"},
      {TokenKind::float_literal(inf), "FloatLiteral(inf)"},
      {TokenKind::float_literal(-inf), "FloatLiteral(-inf)"},
      {TokenKind::float_literal(std::nan("")), "FloatLiteral(NaN)"},
      {TokenKind::float_literal(5e-324), "FloatLiteral(5e-324)"},
      {TokenKind::char_literal('a'), "CharLiteral('a')"},
      {TokenKind::char_literal('\''), "CharLiteral('\\'')"},
      {TokenKind::char_literal('"'), "CharLiteral('\"')"},
      {TokenKind::char_literal(0), "CharLiteral('\\0')"},
      {TokenKind::char_literal('\n'), "CharLiteral('\\n')"},
      {TokenKind::char_literal(U'é'), "CharLiteral('é')"},
      {TokenKind::unknown('#'), "Unknown('#')"},
      {TokenKind::unknown('\v'), "Unknown('\\u{b}')"},
      {TokenKind::unknown(0x7F), "Unknown('\\u{7f}')"},
      {TokenKind::unknown(0xA0), "Unknown('\\u{a0}')"},
      {TokenKind::unknown(0x301), "Unknown('\\u{301}')"},   // combining acute accent
      {TokenKind::unknown(0x200B), "Unknown('\\u{200b}')"}, // zero-width space (format)
      {TokenKind::unknown(U'€'), "Unknown('€')"},
      {TokenKind::ident("main"), "Ident(\"main\")"},
      {TokenKind::string_literal("a\"b'c"), "StringLiteral(\"a\\\"b'c\")"},
      {TokenKind::string_literal("t\tr\rn\n\\z"), "StringLiteral(\"t\\tr\\rn\\n\\\\z\")"},
      {TokenKind::string_literal(std::string("\0\x01", 2)), "StringLiteral(\"\\0\\u{1}\")"},
      {TokenKind::string_literal("héllo"), "StringLiteral(\"héllo\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.kind.debug(), c.text);
}

TEST(TokenKind, Equality) {
  EXPECT_EQ(TokenKind::int_literal(3), TokenKind::int_literal(3));
  EXPECT_NE(TokenKind::int_literal(3), TokenKind::int_literal(4));
  // Equal text is not enough, the tags must match too.
  EXPECT_NE(TokenKind::ident("a"), TokenKind::string_literal("a"));
  EXPECT_EQ(TokenKind(TokenKind::Comma), TokenKind::Comma);
}
