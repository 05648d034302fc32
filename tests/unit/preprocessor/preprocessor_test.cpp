#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/heap.h"
#include "preprocessor/macros.h"
#include "preprocessor/preprocessor.h"

using preprocessor::preprocessor::Preprocessor;

namespace {

std::string pp(std::string_view src, uint64_t budget = Preprocessor().expansion_budget) {
  Preprocessor p;
  p.expansion_budget = budget;
  auto r = p.process(src, "", 0);
  if (!r) return "error: " + r.error();
  return *r;
}

// Each line, preprocessed after the definitions `defs`, gives its text.
struct LineCase {
  const char* line;
  const char* out;
};
void expect_lines(const std::string& defs, std::initializer_list<LineCase> cases) {
  for (const auto& c : cases) EXPECT_EQ(pp(defs + c.line + "\n"), std::string(c.out) + "\n") << c.line;
}

}  // namespace

TEST(Preprocessor, Lines) {
  struct Case { const char* src; const char* out; };
  const Case cases[] = {
      {"", ""},
      {"a\nb", "a\nb\n"},
      {"a\nb\n", "a\nb\n"},
      {"a\r\nb\r\n", "a\nb\n"},
      {"a\r", "a\r\n"},
      {"\n  \n", "\n  \n"},
      {"  #  define X 1\nX\n", "1\n"},
      {"#if 0\ntext\n#endif\n", ""},
      {"#if 0\n#define X 1\n#endif\n#ifdef X\nyes\n#endif\n", ""},
      {"#if 0\n#include \"missing.h\"\n#endif\n", ""},
      {"#pragma once\n#line 5\n#\n#warning w\nok\n", "ok\n"},
      // Other directives are mistakes where their group is kept, and are
      // passed over where it is not.
      {"# 12 \"f.c\"\n#ident \"v\"\n#include_next <x.h>\nok\n", "ok\n"},
      {"#foo bar\nx\n", "error: invalid preprocessing directive #foo"},
      {"#= (0, 1)\nx\n", "error: invalid preprocessing directive #="},
      {"#if 0\n#foo\n#= 1\n#endif\nx\n", "x\n"},
      {"#ifdef NOPE\n#elifdef X\n#endif\n", "error: #elifdef is not supported"},
      {"#if 1\n#elifndef X\n#endif\nx\n", "x\n"},
      // A group open at the end of the input is an error, whether it hides
      // the rest or keeps it; closed where it opened or later, it is not.
      {"#if 0\nnever closed\n", "error: missing #endif"},
      {"#ifdef NOPE\n#else\nkept\n", "error: missing #endif"},
      {"#if 1\n#if 0\n#endif\nkept\n", "error: missing #endif"},
      {"#if 1\n#if 0\n#endif\nkept\n#endif\n", "kept\n"},
      // An #elif, #else or #endif belongs to an open group, before its #else.
      {"#endif\nx\n", "error: #endif without #if"},
      {"x\n#else\n", "error: #else without #if"},
      {"#if 1\n#endif\n#elif 1\nx\n", "error: #elif without #if"},
      {"#if 1\nA\n#else\nB\n#else\nC\n#endif\n", "error: #else after #else"},
      {"#if 0\n#else\n#elif 1\nC\n#endif\n", "error: #elif after #else"},
      {"#if 0\n#if 1\n#else\n#endif\n#else\nx\n#endif\n", "x\n"},
      // A block comment spans lines: a directive in it is comment text; one
      // that a directive opens is a blank in it, and the directive goes on
      // after the comment, on the line where it ends. Comments before a '#'
      // separate as blanks do.
      {"/* a\n#define X 1\nX */\n", "/* a\n#define X 1\nX */\n"},
      {"/* a */ #define Y 2\n#define Z 3 /* open\n#define Z 4\n*/ + 2 /* b\n*/ + 1\nZ Y\n", "3   + 2   + 1 2\n"},
      {"/* a\n*/ #define V 5\nV\nx; /* b\n*/ #define W\n", "/* a\n*/\n5\nx; /* b\n*/ #define W\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(pp(c.src), c.out) << c.src;
}

// A backslash before a line feed joins the lines before anything else reads
// them; a joined text line is followed by one empty line for each line
// joined to it, so that the lines after it keep their places.
TEST(Preprocessor, ContinuedLines) {
  struct Case { const char* src; const char* out; };
  const Case cases[] = {
      {"#define X 1 \\\n+ 2\nX\n", "1 + 2\n"},
      {"int a = 1 + \\\n2;\nnext\n", "int a = 1 + 2;\n\nnext\n"},
      {"a\\\nb\\\nc\nd\n", "abc\n\n\nd\n"},
      {"in\\\nt s = \"a\\\nb\"; // c \\\nd\ne\n", "int s = \"ab\"; // c d\n\n\n\ne\n"},
      {"a \\\\\nb\n", "a \\b\n\n"},
      {"a\\ \t\r\nb\r\n", "ab\n\n"},
      {"\\\n", "\n"},
      {"x \\", "x \n"},
      {"\\\n#def\\\nine X 1\nX\n", "1\n"},
      {"#if 0\na \\\n#endif\n#endif\nb\n", "b\n"},
      {"#define F(x) <x>\nF(1 \\\n2) F\\\n(3)\n", "<1 2> <3>\n\n\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(pp(c.src), c.out) << c.src;
  // A megabyte of continued lines is one line, read in one pass.
  std::string big = "#define BIG";
  for (int i = 0; i < 250000; ++i) big += " x\\\n";
  Preprocessor p;
  auto r = p.process(big + "\nBIG\n", "", 0);
  ASSERT_TRUE(r);
  std::string want;
  for (int i = 0; i < 250000; ++i) want += " x";
  EXPECT_EQ(*r, want.substr(1) + "\n");
}

TEST(Preprocessor, Conditionals) {
  struct Case { const char* src; const char* out; };
  const Case cases[] = {
      {"#if 1\nA\n#elif 1\nB\n#else\nC\n#endif\n", "A\n"},
      {"#if 0\nA\n#elif 1\nB\n#else\nC\n#endif\n", "B\n"},
      {"#if 0\nA\n#elif 0\nB\n#else\nC\n#endif\n", "C\n"},
      {"#if 0\n#if 1\nA\n#else\nB\n#endif\nC\n#endif\nD\n", "D\n"},
      {"#define X\n#ifdef X Y\nA\n#endif\n#ifndef X\nB\n#endif\n", "A\n"},
      {"#define X\n#if defined(X)\nA\n#endif\n#undef X\n#if defined(X)\nB\n#endif\n", "A\n"},
      {"#if 00\nB\n#endif\n#if +5\nC\n#endif\n", "C\n"},
      {"#if 1+1\nA\n#endif\n#if -1\nB\n#endif\n#if 9223372036854775808\nC\n#endif\n", "A\nB\nC\n"},
      {"#define X\n#if defined(X) && !defined Y\nA\n#endif\n#if 0 || 1\nB\n#endif\n", "A\nB\n"},
      // Macros in conditions expand, object-like replacements included.
      {"#define A B + 1\n#define B 2\n#define F(x) x * A\n#if F(2) == 5 && A == 3\nC\n#endif\n", "C\n"},
      // Conditions that cannot choose a branch are not evaluated.
      {"#if 0\n#if 1 / 0\n#endif\n#elif 1\nA\n#endif\n#if 1\nB\n#elif 1 / 0\n#endif\n", "A\nB\n"},
      // A directive name ends where the identifier ends.
      {"#if(0)\nA\n#elif(1)\nB\n#else/* c */\nC\n#endif// d\nD\n", "B\nD\n"},
      {"#if\nA\n#endif\n", "error: #if with no expression"},
      {"#if 0\n#elif 1 / 0\n#endif\n", "error: division by zero in #elif"},
      {"#ifdef\nA\n#endif\n", "error: no macro name given in #ifdef directive"},
      {"#ifndef /* c */\nA\n#endif\n", "error: no macro name given in #ifndef directive"},
      {"#if 0\n#ifdef\n#endif\n#endif\nx\n", "x\n"},
      {"#ifdef ; X\nA\n#endif\n", "error: macro names must be identifiers"},
      {"#ifndef 1X\nA\n#endif\n", "error: macro names must be identifiers"},
      // A macro name ends where its identifier ends, also before a comment.
      {"#define X\n#ifndef/**/X\nA\n#else/**/\nB\n#endif\n#ifdef X/* c */\nC\n#endif\n#undef X// d\n#ifdef X\nD\n#endif\n",
       "B\nC\n"},
      {"#define Y-1\n#define W/**/(a) a\n#define V(a)a\nY W(1) V(2)\n", "-1 /**/(a) a(1) 2\n"},
      // A replacement's tokens do not run into their neighbours'.
      {"#define D -1\n#define M -\n#if -D == 1 && 2-D == 3 && 1 -M-1 == 0\nA\n#endif\n", "A\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(pp(c.src), c.out) << c.src;
}

TEST(Preprocessor, Macros) {
  struct Case { const char* src; const char* out; };
  const Case cases[] = {
      {"#define F(x) (x*2)\nF(3) F (3) F F + 1 F()\n", "(3*2) (3*2) F F + 1 (*2)\n"},
      {"#define G(a, b) a b\n[G(1,)] [G(,2)] [G(,)]\n", "[1 ] [ 2] [ ]\n"},
      {"#define Z() z\nZ() Z( )\n", "z z\n"},
      {"#define V(...) __VA_ARGS__\n[V(1, 2)] [V()]\n", "[1, 2] []\n"},
      {"#define W(a, ...) a:__VA_ARGS__\nW(1, 2, 3) W(1) W(1,)\n", "1:2, 3 1: 1:\n"},
      {"#define A B\n#define B 1\n#define F() A\nA F()\n", "B B\n"},
      {"#define N 10\n#define F(x) x+N\nF(1) F(F(1))\n", "1+10 1+10+10\n"},
      {"#define S(x) \"x\" 'x'\nS(1)\n", "\"x\" 'x'\n"},
      {"#define X 1\nX /* X */ // X\n", "1 /* X */ // X\n"},
      {"#define O 1 /* c */\n#define F(x) x /* c */ + 1\nO F(2)\n", "1 /* c */ 2  + 1\n"},
      {"#define X 1\n#define X(y) y\nX(2) X\n", "2 X\n"},
      {"#define X(y) y\n#define X 1\nX(2)\n", "1(2)\n"},
      {"#define F(x) x\nF(F(1)) F((1, 2)) F( a  b )\n", "1 (1, 2) a  b\n"},
      {"#define F(x) [x]\n#define G F\nG(1)\n", "F(1)\n"},
      {"#define F(x) [x]\n#define H() F\nH()(2)\n", "F(2)\n"},
      {"#define F(x) [x]\nF G\nF\n", "F G\nF\n"},
      {"#define F(x) #x ## x\nF(a)\n", "#a ## a\n"},
      {"#define E\n[E]\n", "[]\n"},
      // A macro is named by an identifier other than `defined`.
      {"#define\n", "error: no macro name given in #define directive"},
      {"#undef /* c */\n", "error: no macro name given in #undef directive"},
      {"#define 3 4\nint x = 3;\n", "error: macro names must be identifiers"},
      {"#define \"s\" 5\n", "error: macro names must be identifiers"},
      {"#undef (X)\n", "error: macro names must be identifiers"},
      {"#define defined 1\n", "error: \"defined\" cannot be used as a macro name"},
      {"#define defined_ok 1\n#if 0\n#define\n#undef 3\n#endif\ndefined_ok\n", "1\n"},
      {"#undef NOPE\n#define X 1\n#undef X extra\nX\n", "X\n"},
      // Parameters are distinct names, "..." last; a list never closed is
      // read as the text allows.
      {"#define F(x, x) x\nF(1, 2)\n", "error: duplicate macro parameter \"x\""},
      {"#define SUB(a, b b) a-b\nSUB(1, 2)\n", "error: expected parameter name, found \"b b\""},
      {"#define F(a,) a\n", "error: expected parameter name, found \")\""},
      {"#define F(, a) a\n", "error: expected parameter name, found \",\""},
      {"#define F(1x) 1x\n", "error: expected parameter name, found \"1x\""},
      {"#define F(args...) args\n", "error: expected parameter name, found \"args...\""},
      {"#define F(a, ..., b) a\n", "error: expected ')' after \"...\""},
      {"#define F(x\nF(1)\n", "\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(pp(c.src), c.out) << c.src;
  // A call gives each named parameter one argument, and a variadic macro
  // at least that many; a call is read within its line.
  const Case errors[] = {
      {"#define F(x) (x*2)\nF(a, b)\n", "error: macro 'F' passed 2 arguments, but takes just 1"},
      {"#define G(a, b) a b\nG(1)\n", "error: macro 'G' requires 2 arguments, but only 1 given"},
      {"#define Z() z\nZ(1)\n", "error: macro 'Z' passed 1 arguments, but takes just 0"},
      {"#define W(a, b, ...) a\nW(1)\n", "error: macro 'W' requires 2 arguments, but only 1 given"},
      {"#define F(x) (x)\nF(1, 2\nnext)\n", "error: unterminated argument list invoking macro 'F'"},
      {"#define F(x) x\nF(1,\n", "error: unterminated argument list invoking macro 'F'"},
      {"#define F(x) x\n#if F(1, 2)\n#endif\n", "error: macro 'F' passed 2 arguments, but takes just 1"},
  };
  for (const auto& c : errors) EXPECT_EQ(pp(c.src), c.out) << c.src;
}

// A macro never expands again inside its own expansion, so these end at once.
TEST(Preprocessor, SelfReferenceEnds) {
  struct Case { const char* src; const char* out; };
  const Case cases[] = {
      {"#define R(x) R(x)\nR(1)\n", "R(1)\n"},
      {"#define D(x) D(x) D(x)\nD(1)\n", "D(1) D(1)\n"},
      {"#define A(x) B(x)\n#define B(x) A(x)\nA(1) B(2)\n", "A(1) B(2)\n"},
      {"#define F(x) x F(x)\nF(F(1))\n", "1 F(1) F(1 F(1))\n"},
      {"#define X X\nX\n", "X\n"},
      // The name may come in through an argument; a call made of it within
      // the argument still expands.
      {"#define H(a) a(1)\nH(H) H(H(2)) H(H \\\n(3)) H(H /**/ (4))\n", "H(1) 2(1)(1) 3(1)(1) 4(1)(1)\n\n"},
      {"#define G(a) a(a)\n#define K(a, b) a b\nG(G) K(K, (1, 2)) K(G, (G))\n", "G(G) K (1, 2) G(G)\n"},
      {"#define A(m, x) m(x)\n#define I(x) x\nA(A, (I, 5)) A(I, A)\n", "A((I, 5)) A\n"},
      // Also on a line whose calls in arguments wait for the rescan.
      {"#define H(a) a(1)\n#define N() n\n#define C(a, b) a/**/b\nH(H) C(1., N())\n", "H(1) 1.N()\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(pp(c.src), c.out) << c.src;
}

TEST(Preprocessor, ExpansionBudget) {
  // Each level squares the number of copies: 2^(2^6) ones without a limit.
  std::string src = "#define F0(x) x x\n";
  for (int i = 1; i <= 6; ++i)
    src += "#define F" + std::to_string(i) + "(x) F" + std::to_string(i - 1) + "(F" + std::to_string(i - 1) + "(x))\n";
  EXPECT_EQ(pp(src + "F6(1)\n", 1 << 20), "error: macro expansion too large");
  // The same macros within the limit.
  std::string ones = "1";
  for (int i = 0; i < 15; ++i) ones += " 1";
  EXPECT_EQ(pp(src + "F2(1)\n", 1 << 20), ones + "\n");
  // Object-like replacements count too.
  std::string obj = "#define X " + std::string(1000, 'x') + "\n";
  for (int i = 0; i < 300; ++i) obj += "X ";
  EXPECT_EQ(pp(obj + "\n", 0), "error: macro expansion too large");

  // Deeply nested calls use no native stack.
  std::string deep = "#define F(x) x\n";
  for (int i = 0; i < 3000; ++i) deep += "F(";
  deep += "1";
  deep.append(3000, ')');
  EXPECT_EQ(pp(deep + "\n"), "1\n");
}

// A line, joined from its continuations, and the text one line expands to
// must fit a line's offsets; the limit is lowered here to show the rule.
TEST(Preprocessor, LineTextLimit) {
  const auto run = [](const std::string& src) {
    Preprocessor p;
    p.max_line_text = 40;
    auto r = p.process(src, "", 0);
    return r ? *r : "error: " + r.error();
  };
  const std::string forty(40, 'x');
  EXPECT_EQ(run(forty + "\n" + forty + "\n"), forty + "\n" + forty + "\n");
  EXPECT_EQ(run(forty + "y\n"), "error: line too long");
  EXPECT_EQ(run("/*" + forty + "*/\n"), "error: line too long");
  EXPECT_EQ(run(std::string(30, 'a') + "\\\n" + std::string(30, 'b') + "\n"), "error: line too long");
  // Short lines that expand past it.
  EXPECT_EQ(run("#define X " + std::string(30, 'x') + "\nX\n"), std::string(30, 'x') + "\n");
  EXPECT_EQ(run("#define X " + std::string(30, 'x') + "\nX X\n"), "error: macro expansion too large");
  EXPECT_EQ(run("#define F(a) a a a a\nF(0123456789)\n"), "error: macro expansion too large");
}

// Calls inside arguments expand while the arguments are collected; the
// result must be what rescanning the substituted argument gives, also where
// the argument meets its neighbours in the replacement.
TEST(Preprocessor, CallsInArguments) {
  const std::string defs =
      "#define F(x) x\n#define J() F\n#define Q(y) y(5)\n#define C(a, b) a/**/b\n#define N() n\n#define E(\n"
      "#define M(p) p\n#define S(a, b) a/b\n#define T(x) x  t\n#define D(x) F(x) F(x)\n#define U(a, b) b\n";
  expect_lines(defs, {
      // An expansion ends where its call ends: a name left at its end takes
      // no "(" from what follows.
      {"Q(J()) Q(F) Q(N())", "F(5) 5 n(5)"},
      // An argument stays apart from the text beside it (a number's point is
      // left as it stands).
      {"C(y, N()) C(, N()) C(1., N()) C(+, N())", "y n n 1.N() +n"},
      // The token after a function-like name without "(" goes out as it is.
      {"M(E N()) M(E +N())", "E N() E +n"},
      // White space inside an expansion is kept; around an argument it is not.
      {"M( T() ) [M( T( ) N() )]", "  t [  t n]"},
      // No comment is opened where an argument meets the body.
      {"S(1, *N()) S(1, +N())", "1/ *n 1/+n"},
      // Arguments used twice or not at all.
      {"D(D(N())) U(F(BAD, N()), 1)", "n n n n 1"},
  });
  // An unclosed call, also one in an argument, is an error.
  EXPECT_EQ(pp(defs + "M(N(), N(\n"), "error: unterminated argument list invoking macro 'M'");
  EXPECT_EQ(pp(defs + "M(N()\n"), "error: unterminated argument list invoking macro 'M'");

  // Deep nests of one- and two-parameter macros.
  std::string deep = "#define F(x) (x + 1)\n#define G(a, b) b - a\n";
  std::string want;
  for (int i = 0; i < 5000; ++i) deep += "F(";
  deep += "0";
  deep.append(5000, ')');
  deep += "\n";
  for (int i = 0; i < 5000; ++i) deep += "G(1, ";
  deep += "0";
  deep.append(5000, ')');
  for (int i = 0; i < 5000; ++i) want += "(";
  want += "0";
  for (int i = 0; i < 5000; ++i) want += " + 1)";
  want += "\n0";
  for (int i = 0; i < 5000; ++i) want += " - 1";
  EXPECT_EQ(pp(deep + "\n"), want + "\n");
}

TEST(Preprocessor, DefineForms) {
  using preprocessor::macros::Hole;
  using preprocessor::macros::MacroTable;
  MacroTable table;
  table.define("F (x) x");
  table.define("W(a, ...) a /* c */ __VA_ARGS__\\\n");
  // __VA_ARGS__ is an ordinary name in a macro without "...".
  table.define("G(a) __VA_ARGS__ 1");
  table.define("  H(a, b) b a\nb ");
  table.define("C(/* x */ a, b /* y */,/**/c/**/) c b a");
  table.define("V(a /* , b */, /* rest */ ...) __VA_ARGS__ a");
  table.define("P(a /* ) */, b) b /* ( */ a");
  {
    const auto* m = table.find("F");
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->function());
    EXPECT_EQ(m->text(), "(x) x");
  }
  struct Case {
    const char* name;
    bool variadic;
    uint32_t params;
    std::string_view text;
    std::vector<Hole> holes;
  };
  const Case cases[] = {
      {"W", true, 1, "  \\", {{0, 0}, {2, Hole::kVaArgs}}},
      {"G", false, 1, "__VA_ARGS__ 1", {}},
      // A line feed is a blank.
      {"H", false, 2, "  ", {{0, 1}, {1, 0}, {2, 1}}},
      // Comments among the parameters are blanks, also around "...".
      {"C", false, 3, "  ", {{0, 2}, {1, 1}, {2, 0}}},
      {"V", true, 1, " ", {{0, Hole::kVaArgs}, {1, 0}}},
      // A ")" in a comment there does not close the list.
      {"P", false, 2, "  ", {{0, 1}, {2, 0}}},
  };
  for (const auto& c : cases) {
    const auto* m = table.find(c.name);
    ASSERT_NE(m, nullptr) << c.name;
    EXPECT_TRUE(m->function()) << c.name;
    EXPECT_EQ(m->name(), c.name);
    EXPECT_EQ(m->variadic(), c.variadic) << c.name;
    EXPECT_EQ(m->param_count(), c.params) << c.name;
    EXPECT_EQ(m->text(), c.text) << c.name;
    EXPECT_EQ(std::vector<Hole>(m->holes().begin(), m->holes().end()), c.holes) << c.name;
  }
}

// A macro keeps its address while its name is defined (hide sets name it
// by that), through redefinitions and the table's growth; #undef removes
// only the name given.
TEST(Preprocessor, MacroTable) {
  preprocessor::macros::MacroTable table;
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(table.find("A"), nullptr);
  table.define("A 1");
  const auto* a = table.find("A");
  ASSERT_NE(a, nullptr);
  std::vector<const preprocessor::macros::Macro*> at;
  for (int i = 0; i < 5000; ++i) {
    table.define("M" + std::to_string(i) + "(x) M" + std::to_string(i + 1) + "(x) + 1");
    at.push_back(table.find("M" + std::to_string(i)));
  }
  table.define("A(y) y 2");
  EXPECT_EQ(table.find("A"), a);
  EXPECT_TRUE(a->function());
  EXPECT_EQ(a->text(), " 2");
  for (int i = 0; i < 5000; i += 2) table.undef("M" + std::to_string(i));
  table.undef("B");
  table.define("M0 zero");
  for (int i = 1; i < 5000; ++i) {
    const auto* m = table.find("M" + std::to_string(i));
    if (i % 2 == 0) {
      EXPECT_EQ(m, nullptr) << i;
      continue;
    }
    ASSERT_EQ(m, at[i]) << i;
    EXPECT_EQ(m->text(), "M" + std::to_string(i + 1) + "() + 1");
  }
  EXPECT_EQ(table.find("M0")->text(), "zero");
  EXPECT_EQ(table.find("M"), nullptr);
  EXPECT_EQ(table.find("M10000"), nullptr);
  for (int i = 0; i < 5000; ++i) table.undef("M" + std::to_string(i));
  table.undef("A");
  EXPECT_TRUE(table.empty());
}

// A name defined again after #undef takes the slot it left (or another
// removed one of its run), beside names that stay and keep their entries;
// rehashing when only a few names live shrinks the table.
TEST(Preprocessor, MacroTableRedefinesInRemovedSlots) {
  preprocessor::macros::MacroTable table;
  std::vector<const preprocessor::macros::Macro*> at;
  for (int i = 0; i < 3000; ++i) {
    table.define("N" + std::to_string(i) + " " + std::to_string(i));
    at.push_back(table.find("N" + std::to_string(i)));
  }
  for (int round = 0; round < 3; ++round) {
    for (int i = round % 3; i < 3000; i += 3) table.undef("N" + std::to_string(i));
    for (int i = round % 3; i < 3000; i += 3) table.define("N" + std::to_string(i) + " r" + std::to_string(round));
  }
  for (int i = 0; i < 3000; ++i) {
    const auto* m = table.find("N" + std::to_string(i));
    ASSERT_NE(m, nullptr) << i;
    EXPECT_EQ(m->text(), "r" + std::to_string(i % 3)) << i;
  }
  for (int i = 0; i < 3000; ++i) table.undef("N" + std::to_string(i));
  EXPECT_TRUE(table.empty());
  for (int i = 0; i < 20000; ++i) {
    table.define("V " + std::to_string(i));
    table.define("W" + std::to_string(i) + " w");
    table.undef("W" + std::to_string(i));
    if (i % 2 == 0) table.undef("V");
  }
  ASSERT_NE(table.find("V"), nullptr);
  EXPECT_EQ(table.find("V")->text(), "19999");
  EXPECT_EQ(table.find("W5"), nullptr);
  EXPECT_EQ(table.find("N5"), nullptr);
}

// Text after a call that would come out as it stands waits while the call's
// replacement is rescanned, and comes out after it, innermost first, also
// when the rescan goes into an argument; what waits is never taken into the
// rescan (K's H gets no "("), and a call the replacement leaves unclosed is
// an error.
TEST(Preprocessor, TextAfterACallComesOutAfterItsRescan) {
  const std::string defs =
      "#define A(x) B(x) + 1\n#define B(x) C(x) O\n#define O 7\n#define C(x) D(x) \"s\"\n#define D(x) [x] - 2\n"
      "#define F(x) (x)\n#define T(x) F(x) * 3\n#define G(x) H\n#define H(x) [x]\n#define K(x) G(x)(2)\n"
      "#define P(x) Q(x) + 1\n#define Q(x) R(x\n#define R(x) [x]\n";
  expect_lines(defs, {
      {"A(1) + 2 + 3", "[1] - 2 \"s\" 7 + 1 + 2 + 3"},
      {"F(A(1)) F(T(T(1))) T(T(T(1))) F", "([1] - 2 \"s\" 7 + 1) (((1) * 3) * 3) (((1) * 3) * 3) * 3 F"},
      {"K(1) F(K(1))", "H(2) (H(2))"},
  });
  EXPECT_EQ(pp(defs + "P(1)\n"), "error: unterminated argument list invoking macro 'R'");
}

// A long table of macros tells the heap once it is large, while most of it
// is still to come, and ends that once the text is out; a short one, or
// one defined inside a group left out, does not.
TEST(Preprocessor, LongTableTellsTheHeap) {
  using common::heap::Large;
  static std::vector<Large> calls;
  common::heap::set_large_ahead([](Large what) { calls.push_back(what); });
  auto table = [](int macros) {
    std::string s;
    for (int i = 0; i < macros; ++i) s += "#define M" + std::to_string(i) + "(x) M" + std::to_string(i + 1) + "(x) + 1\n";
    return s;
  };
  const struct {
    std::string src;
    std::vector<Large> calls;
  } cases[] = {
      {table(20000) + "M0(1)\n", {Large::Returned, Large::None}},
      {table(2000) + "M0(1)\n", {}},
      {"#if 0\n" + table(20000) + "#endif\n", {}},
      // Defining the same names again adds nothing to the table.
      {table(2000) + table(2000) + table(2000), {}},
  };
  for (const auto& c : cases) {
    calls.clear();
    Preprocessor p;
    EXPECT_TRUE(p.process(c.src, "", 0));
    EXPECT_EQ(calls, c.calls) << c.src.size();
  }
  common::heap::set_large_ahead(nullptr);
}

// A large generated file goes through in one pass: a per-line rescan of the
// whole text or quadratic string building would take hours here, not seconds.
TEST(Preprocessor, LargeInputIsLinear) {
  std::string src = "#define N 10\n#define F(x, y) ((x) + (y) * N)\n#define V(...) f(__VA_ARGS__)\n";
  std::string expected;
  const std::string line = " = F(i, N) + V(1, F(2, 3)); /* N */ // F(x)\n";
  const std::string out_line = " = ((i) + (10) * 10) + f(1, ((2) + (3) * 10)); /* N */ // F(x)\n";
  for (size_t i = 0; src.size() < (size_t{10} << 20); ++i) {
    std::string n = std::to_string(i);
    src += "int v" + n + line;
    expected += "int v" + n + out_line;
    if (i % 16 == 0) src += "#if 0\nskipped F(1, 2)\n#endif\n";
    if (i % 16 == 8) {
      src += "a = 1 + \\\n  N;\n";
      expected += "a = 1 +   10;\n\n";
    }
  }
  EXPECT_TRUE(pp(src) == expected);
}

// Chains 50,000 levels deep, each level calling another macro that every
// level calls too, or a macro of its own, or naming an object-like one.
// Testing such a name against each level's hide set one node at a time
// took seconds here, minutes in a sanitizer build; each level must cost
// about the same.
TEST(Preprocessor, DeepChainsCallingOtherMacrosAreLinear) {
  constexpr int kDepth = 50000;
  struct Shape {
    const char* level;  // the body of M<i> after "M<i+1>(x)"; %d is i
    const char* common;
    const char* each;  // printed once per level
  };
  const Shape shapes[] = {
      {" + 1", "", " + 1"},
      {" + A(1)", "#define A(x) (x)\n", " + (1)"},
      {" + A(B(1))", "#define A(x) (x)\n#define B(x) [x]\n", " + ([1])"},
      {" + O", "#define O 7\n", " + 7"},
      {" + N%d(1)", "", " + n"},
  };
  for (const auto& shape : shapes) {
    std::string src = shape.common;
    for (int i = 0; i < kDepth; ++i) {
      char level[64];
      std::snprintf(level, sizeof level, shape.level, i);
      src += "#define M" + std::to_string(i) + "(x) M" + std::to_string(i + 1) + "(x)" + level + "\n";
      if (std::string(shape.level).find("%d") != std::string::npos)
        src += "#define N" + std::to_string(i) + "(x) n\n";
    }
    src += "#define M" + std::to_string(kDepth) + "(x) (x)\nM0(1)\n";
    std::string want = "(1)";
    for (int i = 0; i < kDepth; ++i) want += shape.each;
    EXPECT_TRUE(pp(src) == want + "\n") << shape.level;
  }
}

// A replacement, an argument and the text beside them are separate tokens:
// where their texts would run together into another token (or open a
// comment), a space keeps them apart; everywhere else they meet as written.
TEST(Preprocessor, ReplacementsKeepTheirTokensApart) {
  const std::string defs =
      "#define NEG(x) -x\n#define N -y\n#define E\n#define F(x) x\n#define G(a, b) a+b\n#define H(x) x/\n"
      "#define C /* c */ 1\n#define A &\n#define W(a, b) a##b\n#define L(x) F(x)-\n";
  expect_lines(defs, {
      // Before and after object-like and function-like replacements.
      {"-NEG(b)-N -E-1 a&A b", "- -b- -y - -1 a& & b"},
      {"F(-)-1 F(a)b F(x)+F(+)=", "- -1 a b x+ + ="},
      // Inside a body, around arguments (empty ones included).
      {"G(x+, +y) G(,) G(-,) NEG(-z)", "x+ + +y + -+ - -z"},
      {"H(1)/2 3/C L(-)-1", "1/ /2 3/ /* c */ 1 - - -1"},
      // Expansions placed in arguments and ends of nested calls.
      {"F(F(-)F(-)) F(-F(-1)) F(L(-)-) F(L(<)<)", "- - - -1 - - - <-<"},
      // Where nothing would join, nothing is added.
      {"s.F(y) p->F(z) F(a)+F(b) (N) [NEG(1)] W(p, q) F(1)F(+)", "s.y p->z a+b (-y) [-1] p##q 1+"},
  });
}

// A pack pragma that would pack below 8 bytes stops the run, comments in
// it read as blanks; the others leave every layout as it is.
TEST(Preprocessor, PackPragmas) {
  const std::string refused = "error: #pragma pack is not supported";
  const struct {
    const char* line;
    bool refused;
  } cases[] = {
      {"#pragma pack(1)", true},          {"#pragma pack (push, 2)", true},
      {"#pragma pack /* c */ (1)", true}, {"#pragma pack(/* c */ 4)", true},
      {"#pragma pack(push,/**/1)", true}, {"#pragma pack(8)", false},
      {"#pragma pack()", false},          {"#pragma pack(/* 1 */)", false},
      {"#pragma pack(pop)", false},       {"#pragma pack /* (1) */", false},
      {"#pragma packed(1)", false},       {"#pragma once", false},
  };
  for (const auto& c : cases) EXPECT_EQ(pp(std::string(c.line) + "\nx\n") == refused, c.refused) << c.line;
}

// Block comments are blanks between a function-like macro's name and its
// "(", also in arguments; where no "(" follows, the text stays as written.
TEST(Preprocessor, CommentsBeforeTheCallsParenthesis) {
  const std::string defs = "#define F(x) [x]\n#define G(a, b) a+b\n";
  expect_lines(defs, {
      {"F /* c */ (1) F/**/(2) F /* a */ /* b */ (3)", "[1] [2] [3]"},
      {"G(F /**/ (1), 2)", "[1]+2"},
      {"F /* no call */ + F/**/;", "F /* no call */ + F/**/;"},
  });
}

// A line comment that a replacement ends with ends there: where text
// follows it on the line, it becomes a block comment (a space if its text
// holds "*/"); at the end of a line it stays as written.
TEST(Preprocessor, LineCommentsEndWithTheirReplacement) {
  const std::string defs =
      "#define X 1 // one\n#define Z 2 // a */ b\n#define H() X\n#define G(a) [a]\n#define K(a) a + X\n";
  expect_lines(defs, {
      {"int a = X; Z + 1", "int a = 1 /* one */; 2   + 1"},
      {"G(H()) G(X) K(1) + 2", "[1 /* one */] [1 /* one */] 1 + 1 /* one */ + 2"},
      {"return X  ", "return 1 // one  "},
      {"K(2) // two", "2 + 1 /* one */ // two"},
      {"#if X == 2\nA\n#elif K(X) == 2\nB\n#endif", "B"},
  });
}

// Lines naming no macro are passed through whole; the names are cut as the
// scanner cuts them (a number's suffix is not a name).
TEST(Preprocessor, PlainLinesPassThrough) {
  EXPECT_EQ(pp("#define e5 X\n#define _a Y\n1e5 e5 0x1_a _a a_a\n"), "1e5 X 0x1 Y Y a_a\n");
  EXPECT_EQ(pp("#define f(x) x\nf (1) f; g(2)\n"), "1 f; g(2)\n");
  EXPECT_EQ(pp("int a = 1;\t \f\n"), "int a = 1;\t \f\n");
}

// A '/' that opens no comment is a plain punctuator, on short and long lines
// (with and without macros); a comment keeps the names in it unexpanded,
// wherever in the line it starts.
TEST(Preprocessor, DivisionAndComments) {
  struct Case { const char* src; const char* out; };
  const Case cases[] = {
      {"a/b\n", "a/b\n"},
      {"a /= b / c;\n", "a /= b / c;\n"},
      {"mean = (double)total / count + y / 2;\n", "mean = (double)total / count + y / 2;\n"},
      {"x = y / 2; /* b */\n", "x = y / 2; /* b */\n"},
      {"#define b B\na / b /* b */ b // b\n", "a / B /* b */ B // b\n"},
      {"#define b B\nx = y / z + b; // b b\n", "x = y / z + B; // b b\n"},
      {"#define b B\n/ b /\n", "/ B /\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(pp(c.src), c.out) << c.src;
}

// Lines that need no look at all are copied a run at a time: a run ends
// before the first line holding a byte that may matter, wherever in its
// eight-byte word that byte stands, and the lines after it are read one by
// one as before. Each output line keeps the source line it came from.
TEST(Preprocessor, RunsOfPlainLines) {
  const std::string run = "int a;\n  b = c + 1;\n\n\nlong x = 12345678;\n";
  for (const char* stop : {"#define X 1\nX\n", "a/b\n", "s = \"q\";\n", "c = 'q';\n", "a \\\nb\n", "a\r\nb\n",
                           "s = \"\xC3\xA9\";\n", "x\n#if 0\ny\n#endif\nz\n"}) {
    std::string want = std::string(stop);
    if (want == "#define X 1\nX\n") want = "1\n";
    if (want == "a \\\nb\n") want = "a b\n\n";
    if (want == "a\r\nb\n") want = "a\nb\n";
    if (want == "x\n#if 0\ny\n#endif\nz\n") want = "x\nz\n";
    // The stopping byte at every place of a word.
    for (size_t pad = 0; pad < 9; ++pad) {
      const std::string lead(pad, ' ');
      const std::string src = run + lead + stop + run;
      // Blanks before a directive go with it.
      EXPECT_EQ(pp(src), run + (stop[0] == '#' ? "" : lead) + want + run) << src;
    }
  }
  EXPECT_EQ(pp("aaaaaaaaaaaa\nbbbbbbbbbbbbbbb"), "aaaaaaaaaaaa\nbbbbbbbbbbbbbbb\n");
  EXPECT_EQ(pp(std::string(20, '\n') + "x\n"), std::string(20, '\n') + "x\n");

  Preprocessor p;
  auto r = p.process("one;\ntwo;\n#define Q 1\nthree \\\nfour;\nfive;\nsix;\n", "", 0);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "one;\ntwo;\nthree four;\n\nfive;\nsix;\n");
  const uint32_t source_lines[] = {1, 2, 4, 5, 6, 7};
  for (uint32_t line = 0; line < 6; ++line) {
    auto at = p.origins.find(line);
    ASSERT_TRUE(at) << line;
    EXPECT_EQ(at->second, source_lines[line]) << line;
  }
}

// A file read a block at a time, its output spilled to a spool once long,
// gives the text and line origins of the same file preprocessed whole: with
// lines continued across the blocks' ends, a line longer than a block, runs
// of plain lines before any macro and expansions after.
TEST(Preprocessor, FileReadInBlocksMatchesWholeText) {
  std::string src = "\xEF\xBB\xBF";
  for (int i = 0; src.size() < 3 * Preprocessor::kBlock; ++i) {
    src += "int v" + std::to_string(i) + " = " + std::to_string(i) + ";\r\n";
    if (i % 5000 == 4999) src += "long w" + std::to_string(i) + " = \\\n  1 + \\\n  2;\n";
  }
  src += "int long_line = 0" + std::string(Preprocessor::kBlock + Preprocessor::kBlock / 2, '+') + "1;\n";
  src += "#define TWICE(x) ((x) + (x))\n";
  for (int i = 0; src.size() < 5 * Preprocessor::kBlock; ++i)
    src += "int t" + std::to_string(i) + " = TWICE(" + std::to_string(i) + "); /* a\n comment */\n";

  Preprocessor whole;
  auto want = whole.process(src, "", 0);
  ASSERT_TRUE(want);

  char path[] = "/tmp/vorn_pp_test_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, src.data(), src.size()), static_cast<ssize_t>(src.size()));
  close(fd);
  auto reader = common::fs::TextReader::open(path);
  ASSERT_TRUE(reader);
  std::string first;
  ASSERT_TRUE(reader->read(first, Preprocessor::kBlock));
  Preprocessor blocks;
  common::spool::Spool spool;
  blocks.spill = &spool;
  auto got = blocks.process_file(*reader, std::move(first), "", 0);
  std::remove(path);
  ASSERT_TRUE(got);
  EXPECT_GT(spool.size(), 0u);
  std::string text(spool.size(), '\0');
  ASSERT_EQ(spool.read(0, reinterpret_cast<uint8_t*>(text.data()), text.size()), 0);
  text += *got;
  EXPECT_TRUE(text == *want);
  ASSERT_EQ(blocks.origins.runs.size(), whole.origins.runs.size());
  for (size_t i = 0; i < whole.origins.runs.size(); ++i) {
    EXPECT_EQ(blocks.origins.runs[i].line, whole.origins.runs[i].line) << i;
    EXPECT_EQ(blocks.origins.runs[i].source_line, whole.origins.runs[i].source_line) << i;
  }
}
