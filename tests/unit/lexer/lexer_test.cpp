#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ast/expr.h"
#include "lexer/lexer.h"

using lexer::lexer::Lexer;
using lexer::token::Token;
using lexer::token::TokenKind;

namespace {

// Debug texts of all tokens up to and excluding Eof, joined by spaces.
std::string lex(std::string_view src) {
  Lexer lx(src, common::span::FileId(0));
  std::string out;
  for (int guard = 0; guard < 10000; ++guard) {
    Token t = lx.next_token();
    if (t.kind.tag == TokenKind::Eof) return out;
    if (!out.empty()) out += ' ';
    out += t.kind.debug();
  }
  return "<no Eof>";
}

std::vector<Token> tokens(std::string_view src) {
  Lexer lx(src, common::span::FileId(7));
  std::vector<Token> out;
  for (;;) {
    out.push_back(lx.next_token());
    if (out.back().kind.tag == TokenKind::Eof) return out;
  }
}

}  // namespace

TEST(Lexer, Sequences) {
  struct Case { const char* src; const char* tokens; };
  const Case cases[] = {
      {"", ""},
      {"  \t\r\n\f ", ""},
      {"int main", "Int Ident(\"main\")"},
      {"_Bool Bool _x9", "Bool Ident(\"Bool\") Ident(\"_x9\")"},
      {"inline1", "Ident(\"inline1\")"},
      {"a+++b", "Ident(\"a\") PlusPlus Plus Ident(\"b\")"},
      {"x--->y", "Ident(\"x\") MinusMinus Arrow Ident(\"y\")"},
      {"a<<=b", "Ident(\"a\") LtLtEq Ident(\"b\")"},
      {"+ += - -= * *= / /= % %= = == ! != < <= << > >= >> >>=",
       "Plus PlusEq Minus MinusEq Star StarEq Slash SlashEq Percent PercentEq Eq EqEq Not Ne Lt Le "
       "LtLt Gt Ge GtGt GtGtEq"},
      {"& && &= | || |= ^ ^= ~ . ? : , ; ( ) [ ] { } ->",
       "Amp And AmpEq Pipe Or PipeEq Caret CaretEq Tilde Dot Question Colon Comma Semicolon LParen "
       "RParen LBracket RBracket LBrace RBrace Arrow"},
      {"...", "Dot Dot Dot"},
      {".5", "Dot IntLiteral(5)"},
      {"# $ ` \\ @", "Unknown('#') Unknown('$') Unknown('`') Unknown('\\\\') Unknown('@')"},
      {"\v\xC2\xA0x", "Unknown('\\u{b}') Unknown('\\u{a0}') Ident(\"x\")"},
      {"a/*x*/b//c\nd", "Ident(\"a\") Ident(\"b\") Ident(\"d\")"},
      {"a /* never closed", "Ident(\"a\")"},
      {"a // last line", "Ident(\"a\")"},
      {"/**/*/", "Star Slash"},
      // Numbers.
      {"0 00 010 08 09 0x 0X1f 0xg", "IntLiteral(0) IntLiteral(0) IntLiteral(8) IntLiteral(0) IntLiteral(0) "
                                     "IntLiteral(0) IntLiteral(31) IntLiteral(0) Ident(\"g\")"},
      {"9223372036854775807 9223372036854775808",
       "IntLiteral(9223372036854775807) IntLiteral(9223372036854775808)"},
      {"0x7fffffffffffffff 0x8000000000000000 018",
       "IntLiteral(9223372036854775807) IntLiteral(9223372036854775808) IntLiteral(0)"},
      {"18446744073709551615 0xFFFFFFFFFFFFFFFFul 01777777777777777777777 18446744073709551616 0x10000000000000000",
       "IntLiteral(18446744073709551615) IntLiteral(18446744073709551615) IntLiteral(18446744073709551615) "
       "IntLiteral(0) IntLiteral(0)"},
      {"10u 10L 10ULL 10lu 0x10UL 077L", "IntLiteral(10) IntLiteral(10) IntLiteral(10) IntLiteral(10) "
                                         "IntLiteral(16) IntLiteral(63)"},
      {"1.5f 1.5ff 1.0fL", "FloatLiteral(1.5) FloatLiteral(1.5) Ident(\"f\") FloatLiteral(1.0) Ident(\"L\")"},
      {"1e5 1E+2 2e-3 1. 3.25L", "FloatLiteral(100000.0) FloatLiteral(100.0) FloatLiteral(0.002) "
                                 "FloatLiteral(1.0) FloatLiteral(3.25)"},
      {"1.2.3", "FloatLiteral(1.2) Dot IntLiteral(3)"},
      {"1e5e3 1e 1e+ 1.5u 1.5uf", "FloatLiteral(0.0) FloatLiteral(0.0) FloatLiteral(0.0) FloatLiteral(0.0) "
                                  "FloatLiteral(0.0)"},
      {"1e999 1e-999", "FloatLiteral(inf) FloatLiteral(0.0)"},
      {"0.1f 0.1", "FloatLiteral(0.10000000149011612) FloatLiteral(0.1)"},
      {"1x", "IntLiteral(1) Ident(\"x\")"},
      // Characters.
      {"'a' '\\n' '\\t' '\\r' '\\0' '\\\\' '\\'' '\\\"' '\\a' '\\x41'",
       "CharLiteral('a') CharLiteral('\\n') CharLiteral('\\t') CharLiteral('\\r') CharLiteral('\\0') "
       "CharLiteral('\\\\') CharLiteral('\\'') CharLiteral('\"') CharLiteral('\\u{7}') CharLiteral('A')"},
      {"'\\b' '\\f' '\\v' '\\?' '\\q' '\\8' '\\e' '\\E' '\\u00e9'",
       "CharLiteral('\\u{8}') CharLiteral('\\u{c}') CharLiteral('\\u{b}') CharLiteral('?') CharLiteral('q') "
       "CharLiteral('8') CharLiteral('\\u{1b}') CharLiteral('\\u{1b}') CharLiteral('é')"},
      {"'\\101' '\\12' '\\177' '\\377' '\\x7e' '\\xFF' '\\x0041' '\\x1ff'",
       "CharLiteral('A') CharLiteral('\\n') CharLiteral('\\u{7f}') CharLiteral('ÿ') CharLiteral('~') "
       "CharLiteral('ÿ') CharLiteral('A') CharLiteral('ÿ')"},
      {"'\\1234'", "CharLiteral('S') IntLiteral(4) CharLiteral('\\0')"},
      {"''", "CharLiteral('\\0')"},
      {"'ab'", "CharLiteral('a') Ident(\"b\") CharLiteral('\\0')"},
      {"'\\", "CharLiteral('\\0')"},
      {"'é' x", "CharLiteral('é') Ident(\"x\")"},
      {"'a", "CharLiteral('a')"},
      // Strings.
      {"\"a\\\"b\" \"c\"", "StringLiteral(\"a\\\"b\") StringLiteral(\"c\")"},
      {"\"x\\n\\t\\q\\101\"", "StringLiteral(\"x\\n\\tqA\")"},
      {"\"\\1234\\0012\\08\\x41g\\xg\\a\\b\\f\\v\\?\"",
       "StringLiteral(\"S4\\u{1}2\\08Agxg\\u{7}\\u{8}\\u{c}\\u{b}?\")"},
      {"\"\\303\\251\\xc3\\xA9\"", "StringLiteral(\"éé\")"},
      {"\"cut\nint", "StringLiteral(\"cut\") Int"},
      {"\"end\\", "StringLiteral(\"end\")"},
      {"\"héllo\\é\"", "StringLiteral(\"hélloé\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(lex(c.src), c.tokens) << "source: " << c.src;
}

TEST(Lexer, Spans) {
  struct Case { const char* src; std::vector<std::pair<uint32_t, uint32_t>> spans; };
  const Case cases[] = {
      {"0x", {{0, 2}, {2, 2}}},
      {"10ULL", {{0, 5}, {5, 5}}},
      {"1.5f", {{0, 4}, {4, 4}}},
      {" \xC2\xA0 a ", {{1, 3}, {4, 5}, {6, 6}}},
      {"''x", {{0, 2}, {2, 3}, {3, 3}}},
      {"/* c */ ab //x", {{8, 10}, {14, 14}}},
  };
  for (const auto& c : cases) {
    auto toks = tokens(c.src);
    ASSERT_EQ(toks.size(), c.spans.size()) << c.src;
    for (size_t i = 0; i < toks.size(); ++i) {
      EXPECT_EQ(toks[i].span, common::span::Span(c.spans[i].first, c.spans[i].second, common::span::FileId(7)))
          << c.src << " token " << i;
    }
  }
}

TEST(Lexer, EofRepeatsAndCursorPrimitives) {
  Lexer lx("é;", common::span::FileId(0));
  EXPECT_EQ(lx.peek(), U'é');
  EXPECT_EQ(lx.pos, 0u);
  EXPECT_EQ(lx.advance(), U'é');
  EXPECT_EQ(lx.pos, 2u);
  EXPECT_EQ(lx.next_token().kind, TokenKind::Semicolon);
  for (int i = 0; i < 3; ++i) {
    Token t = lx.next_token();
    EXPECT_EQ(t.kind, TokenKind::Eof);
    EXPECT_EQ(t.span, common::span::Span(3, 3, common::span::FileId(0)));
  }
  EXPECT_FALSE(lx.peek());
  EXPECT_FALSE(lx.advance());
  EXPECT_EQ(lx.pos, 3u);
}

// How an integer literal was written (base, suffixes) travels with its value,
// since C types the literal by both.
TEST(Lexer, IntegerLiteralForms) {
  struct Case { const char* src; TokenKind kind; };
  const Case cases[] = {
      {"42", TokenKind::int_literal(42, true, false, false)},
      {"0", TokenKind::int_literal(0, true, false, false)},
      {"0x2a", TokenKind::int_literal(42, false, false, false)},
      {"052", TokenKind::int_literal(42, false, false, false)},
      {"42u", TokenKind::int_literal(42, true, true, false)},
      {"42L", TokenKind::int_literal(42, true, false, true)},
      {"42ll", TokenKind::int_literal(42, true, false, true)},
      {"42uL", TokenKind::int_literal(42, true, true, true)},
      {"42LLU", TokenKind::int_literal(42, true, true, true)},
      {"0XFFFFFFFFul", TokenKind::int_literal(0xFFFFFFFF, false, true, true)},
      // Past the signed 64-bit range the value is unsigned in every form.
      {"9223372036854775808", TokenKind::int_literal(INT64_MIN, true, true, false)},
      {"0xFFFFFFFFFFFFFFFFL", TokenKind::int_literal(-1, false, true, true)},
  };
  for (const auto& c : cases) {
    auto toks = tokens(c.src);
    ASSERT_EQ(toks.size(), 2u) << c.src;
    EXPECT_EQ(toks[0].kind, c.kind) << c.src;
  }
  EXPECT_NE(TokenKind::int_literal(1, true, true, false), TokenKind::int_literal(1));
}

// An f suffix makes the literal a float, rounded to single precision; no
// suffix and l/L leave it a double.
TEST(Lexer, FloatLiteralSuffixes) {
  struct Case { const char* src; TokenKind kind; };
  const Case cases[] = {
      {"1.5f", TokenKind::float_literal(1.5, true)},
      {"1.5F", TokenKind::float_literal(1.5, true)},
      {"0.1f", TokenKind::float_literal(static_cast<double>(0.1f), true)},
      {"1e40f", TokenKind::float_literal(HUGE_VAL, true)},
      {"2.f", TokenKind::float_literal(2.0, true)},
      {"0.1", TokenKind::float_literal(0.1, false)},
      {"0.1L", TokenKind::float_literal(0.1, false)},
      {"0.1l", TokenKind::float_literal(0.1, false)},
      {"1e3", TokenKind::float_literal(1000.0, false)},
  };
  for (const auto& c : cases) {
    auto toks = tokens(c.src);
    ASSERT_EQ(toks.size(), 2u) << c.src;
    EXPECT_EQ(toks[0].kind, c.kind) << c.src;
  }
  EXPECT_NE(TokenKind::float_literal(1.5, true), TokenKind::float_literal(1.5));
}

// Every decimal floating literal has the value strtod gives its text, bit
// for bit: the short ones read without it (a few digits, a small power of
// ten) as much as the long and extreme ones it reads itself.
TEST(Lexer, FloatLiteralValuesMatchStrtod) {
  const char* texts[] = {
      "0.0", "0.", "511.5", "0.25", "330.0", "0.1", "0.3", "1.7976931348623157", "123456789012345.",
      "1234567890123456.", "9007199254740993.0", "0.000000000000000000001", "1e22", "1e23", "1e-22", "1e-23",
      "4.5e15", "3.14159e-5", "000000000000000000012.5", "12.500000000000000000", "2.2250738585072014e-308",
      "4.9e-324", "1e308", "1.8e308", "0e999999", "7e-1000", "8.0E+21", "99999999999999.9e+8",
  };
  for (const char* text : texts) {
    auto toks = tokens(text);
    ASSERT_EQ(toks.size(), 2u) << text;
    ASSERT_EQ(toks[0].kind.tag, TokenKind::FloatLiteral) << text;
    const double want = std::strtod(text, nullptr);
    EXPECT_EQ(std::memcmp(&toks[0].kind.float_value, &want, sizeof want), 0) << text;
  }
}

// A number C gives no value is one token that carries the reason as its
// text, for the parser to report; the valid forms carry none.
TEST(Lexer, InvalidNumbersCarryTheirReason) {
  struct Case { const char* src; const char* reason; };
  const Case cases[] = {
      {"99999999999999999999", "integer literal too large for unsigned long '99999999999999999999'"},
      {"0x10000000000000000", "integer literal too large for unsigned long '0x10000000000000000'"},
      {"09", "invalid digit in octal literal '09'"},
      {"0x", "invalid integer literal '0x'"},
      {"1LLL", "invalid suffix on integer literal '1LLL'"},
      {"1uLLu", "invalid suffix on integer literal '1uLLu'"},
      {"1lL", "invalid suffix on integer literal '1lL'"},
      {"1e", "invalid floating literal '1e'"},
      {"1.5e+", "invalid floating literal '1.5e+'"},
      {"1.5u", "invalid floating literal '1.5u'"},
      {"18446744073709551615", ""},
      {"1ULL", ""},
      {"1llu", ""},
      {"0777", ""},
      {"1.5e3f", ""},
      {"2.0L", ""},
  };
  for (const auto& c : cases) {
    auto toks = tokens(c.src);
    ASSERT_EQ(toks.size(), 2u) << c.src;
    EXPECT_EQ(toks[0].kind.text, c.reason) << c.src;
  }
  // A valid number read into a token that held a string has no text left.
  auto toks = tokens("\"abc\" 1 1x");
  EXPECT_EQ(toks[1].kind.text, "");
}

// A character literal that is not one character between two quotes carries
// the reason as its text, and a string literal cut by its line or the text
// says so; the tokens themselves are as before. A block comment the text
// ends in is remembered where it starts.
TEST(Lexer, UnclosedLiteralsAndCommentsAreMarked) {
  struct Case { const char* src; const char* reason; bool unclosed; };
  const Case cases[] = {
      {"'a'", "", false},
      {"'\\''", "", false},
      {"'\\\\'", "", false},
      {"''", "invalid character constant ''", false},
      {"'ab' x", "invalid character constant 'ab'", false},
      {"'a\\'b'", "invalid character constant 'a\\'b'", false},
      {"'a;\n'", "missing terminating ' character", false},
      {"'\\", "missing terminating ' character", false},
      {"\"abc\"", "", false},
      {"\"a\\\"b\"", "", false},
      {"\"abc\nx\"", "", true},
      {"\"abc", "", true},
  };
  for (const auto& c : cases) {
    const TokenKind k = tokens(c.src)[0].kind;
    if (k.tag == TokenKind::CharLiteral) {
      EXPECT_EQ(k.text, c.reason) << c.src;
    }
    EXPECT_EQ(k.string_unclosed, c.unclosed) << c.src;
  }
  for (const char* src : {"a /* b */ c", "// x /* y\nz", "\"/* in a string\""}) {
    Lexer lx(src, common::span::FileId(0));
    while (lx.next_token().kind.tag != TokenKind::Eof) {}
    EXPECT_FALSE(lx.unclosed_comment.has_value()) << src;
  }
  Lexer lx("a /* b */ c /* d\ne", common::span::FileId(0));
  while (lx.next_token().kind.tag != TokenKind::Eof) {}
  EXPECT_EQ(lx.unclosed_comment, std::optional<size_t>(12));
}

// Octal and hexadecimal escapes give single bytes, which need not form UTF-8.
TEST(Lexer, StringEscapeBytes) {
  struct Case { const char* src; std::string text; };
  const Case cases[] = {
      {R"("\377\200")", std::string("\xff\x80")},
      {R"("\xfe\x7f\x80g")", std::string("\xfe\x7f\x80g")},
      {R"("a\0b")", std::string("a\0b", 3)},
      {R"("\012\0123")", std::string("\n\n3")},
      {R"("é\351")", std::string("\xc3\xa9\xe9")},
      // Universal character names are code points, held as UTF-8; with too
      // few hex digits (or none), or naming no character, the letter stands.
      {R"("\u00e9\U0001F600\u20AC")", std::string("\xc3\xa9\xf0\x9f\x98\x80\xe2\x82\xac")},
      {R"("\u12g\uD800\U00110000")", std::string("u12guD800U00110000")},
  };
  for (const auto& c : cases) {
    auto toks = tokens(c.src);
    ASSERT_EQ(toks.size(), 2u) << c.src;
    ASSERT_EQ(toks[0].kind.tag, TokenKind::StringLiteral) << c.src;
    EXPECT_EQ(toks[0].kind.text, c.text) << c.src;
    EXPECT_EQ(toks[0].span.end, std::string_view(c.src).size()) << c.src;
  }
}

// A character written in UTF-8 is its code point, also from U+0080 to U+00FF
// where it has the same number as a byte; only a numeric escape is a byte
// (of a signed char). Both forms of 0xE9 must stay apart.
TEST(Lexer, CharLiteralCodePointOrByte) {
  struct Case { const char* src; char32_t value; bool byte; int64_t int_value; };
  const Case cases[] = {
      {"'a'", U'a', false, 97},
      {"'\x7f'", 0x7f, false, 127},
      {"'\xc2\x80'", 0x80, false, 128},
      {"'\xc3\xa9'", 0xe9, false, 233},
      {"'\xc3\xbf'", 0xff, false, 255},
      {"'\xc4\x81'", 0x101, false, 257},
      {"'\xe2\x82\xac'", 0x20ac, false, 8364},
      {"'\xf0\x9f\x98\x80'", 0x1f600, false, 128512},
      {"'\\\xc3\xa9'", 0xe9, false, 233},  // an unknown escape stands for its character
      {"'\\xe9'", 0xe9, true, -23},
      {"'\\351'", 0xe9, true, -23},
      {"'\\x7f'", 0x7f, true, 127},
      {"'\\200'", 0x80, true, -128},
      {"'\\n'", U'\n', false, 10},
  };
  for (const auto& c : cases) {
    auto toks = tokens(c.src);
    ASSERT_EQ(toks.size(), 2u) << c.src;
    const TokenKind& k = toks[0].kind;
    ASSERT_EQ(k.tag, TokenKind::CharLiteral) << c.src;
    EXPECT_EQ(k.code_point, c.value) << c.src;
    EXPECT_EQ(k.char_byte, c.byte) << c.src;
    EXPECT_EQ(ast::expr::char_literal_value(ast::expr::ExprKind::CharLiteral{k.code_point, k.char_byte}),
              c.int_value)
        << c.src;
  }
  // The flag is part of the token: a reused slot does not keep it.
  EXPECT_NE(tokens("'\\xe9'")[0].kind, tokens("'\xc3\xa9'")[0].kind);
  Lexer lx("'\\xe9' 'a'", common::span::FileId(0));
  Token slot;
  lx.next_into(slot);
  lx.next_into(slot);
  EXPECT_FALSE(slot.kind.char_byte);
}

// One token slot read over and over, as the parser does: each token's tag
// and its own payload are right whatever the slot held before; with
// ident_text off, names come from the source by their spans.
TEST(Lexer, ReusedSlotAndNamesFromTheSource) {
  const std::string_view src = "\"s\\n\" 0x10u abc 'c' 7 1.5 ident_two ++ -> <<= @ x";
  const std::vector<Token> fresh = tokens(src);
  for (const bool ident_text : {true, false}) {
    Lexer lx(src, common::span::FileId(7));
    lx.ident_text = ident_text;
    Token slot;
    for (size_t i = 0; i < fresh.size(); ++i) {
      lx.next_into(slot);
      EXPECT_EQ(slot.span, fresh[i].span) << i;
      if (slot.kind.tag == TokenKind::Ident && !ident_text) {
        EXPECT_EQ(fresh[i].kind.tag, TokenKind::Ident) << i;
        EXPECT_EQ(lx.text_of(slot.span), fresh[i].kind.text) << i;
      } else {
        EXPECT_EQ(slot.kind.debug(), fresh[i].kind.debug()) << i;
      }
      if (slot.kind.tag == TokenKind::IntLiteral) {
        EXPECT_EQ(slot.kind.int_decimal, fresh[i].kind.int_decimal) << i;
        EXPECT_EQ(slot.kind.int_unsigned, fresh[i].kind.int_unsigned) << i;
        EXPECT_EQ(slot.kind.int_long, fresh[i].kind.int_long) << i;
      }
    }
  }
}
