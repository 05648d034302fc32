/*
 * Tests how a preprocessor recognises directive lines, evaluates `#if` conditions and tracks
 * nested conditional groups. Most tests run a table of inputs through one function and compare the
 * text it returns, either a result or an exact error message. Conditions pass through two steps
 * tested apart: `resolve_defined` replaces `defined` in the raw text, and `eval_pp_expr` reduces
 * the expanded text to true or false. The last test drives a `ConditionalStack` by hand, since its
 * state depends on the order of pushes and pops.
 */
#include <gtest/gtest.h>

#include "preprocessor/conditional.h"
#include "preprocessor/directives.h"

using namespace preprocessor;

TEST(Directives, ParseDirectiveLine) {
  struct Case { const char* line; bool directive; const char* name; const char* arg; };
  // White space is not treated alike everywhere: a vertical tab before `#` stops the line from
  // being a directive, while one after the name is trimmed along with the trailing non-breaking
  // space. A lone `#` is still a directive, with an empty name.
  const Case cases[] = {
      {"#define X 1", true, "define", "X 1"},
      {"  #  include \"a.h\"  ", true, "include", "\"a.h\""},
      {"#", true, "", ""},
      {"#if(1)", true, "if", "(1)"},
      {"#include<a.h>", true, "include", "<a.h>"},
      {"#endif// c", true, "endif", "// c"},
      {"#!x", true, "", "!x"},
      {"#endif\t\v junk \xC2\xA0", true, "endif", "junk"},
      // Block comments separate as white space does.
      {"# /* c */ define/**/ /* d */X 1", true, "define", "X 1"},
      {"#/* never closed", true, "", "/* never closed"},
      {"int x; # no", false, "", ""},
      {"", false, "", ""},
      {"   ", false, "", ""},
      {"\v#define X", false, "", ""},
  };
  for (const auto& c : cases) {
    auto d = directives::parse_directive_line(c.line);
    // A mismatch here ends the whole test, so later rows go unchecked. For rows that are not
    // directives, the name and argument are not compared.
    ASSERT_EQ(d.has_value(), c.directive) << c.line;
    if (d) {
      EXPECT_EQ(d->first, c.name) << c.line;
      EXPECT_EQ(d->second, c.arg) << c.line;
    }
  }
}

// Conditions as they come out of macro expansion. Values against gcc are
// checked by the run tests; here the rules that run tests cannot show.
TEST(Directives, EvalPpExpr) {
  macros::MacroTable table;
  table.define("X 1");
  struct Case { const char* cond; const char* want; };  // "1", "0" or the message
  // Skipping covers exactly the unevaluated operand. In `0 && (1 || 1 / 0)` the whole parenthesis
  // is skipped, but in `(0 && 1) + 1 / 0` skipping ends at the `)`, so the division is evaluated
  // and fails. The too-large literal is 2 to the power 64, one above the 64-bit unsigned maximum.
  const Case cases[] = {
      {"1", "1"}, {"0", "0"}, {" 00 ", "0"}, {"-1", "1"}, {"+0", "0"}, {"/* c */ 2 // d", "1"},
      // `defined` that expansion brought in is answered, not expanded.
      {"defined X && defined(X) && !defined Y", "1"}, {"defined ( Y )", "0"},
      // Unknown names and keywords are 0.
      {"Y", "0"}, {"int + Y", "0"},
      // Only evaluated operands can divide by zero.
      {"0 && 1 / 0", "0"}, {"1 || 1 % 0", "1"}, {"0 ? 1 / 0 : 2", "1"}, {"1 ? 2 : 1 / 0", "1"},
      {"1 ? 0 ? 1 / 0 : 0 : 1 / 0", "0"}, {"0 && (1 || 1 / 0)", "0"}, {"(0 && 1) + 1 / 0", "division by zero in #if"},
      {"1 / 0 && 0", "division by zero in #if"}, {"1 % (0 && 1)", "division by zero in #if"},
      {"", "#if with no expression"}, {"// only a comment", "#if with no expression"},
      {"1 +", "missing operand after '+' in #if"}, {"(1 *)", "missing operand before ')' in #if"},
      {"1 2", "missing operator before '2' in #if"}, {"X (1)", "missing operator before '(' in #if"},
      {"(1", "missing ')' in #if"}, {"1)", "unmatched ')' in #if"},
      {"1 ? 2", "'?' without ':' in #if"}, {"(1 ? 2) : 3", "'?' without ':' in #if"},
      {"1 : 2", "':' without '?' in #if"},
      {"defined", "missing identifier after 'defined' in #if"}, {"defined(X", "missing ')' after 'defined' in #if"},
      {"1 = 1", "unexpected '=' in #if"}, {"\"s\"", "unexpected '\"s\"' in #if"}, {"x++", "unexpected '++' in #if"},
      {"1.0", "floating constant '1.0' in #if"}, {"1e5", "floating constant '1e5' in #if"},
      {"1abc", "invalid integer constant '1abc' in #if"}, {"0x1p3", "invalid integer constant '0x1p3' in #if"},
      {"09", "invalid digit in octal literal '09' in #if"}, {"1lul", "invalid suffix on integer literal '1lul' in #if"},
      {"18446744073709551616", "integer literal too large for unsigned long '18446744073709551616' in #if"},
      {"'ab'", "invalid character constant 'ab' in #if"}, {"''", "invalid character constant '' in #if"},
      {"'\\'", "invalid character constant '\\' in #if"},
  };
  for (const auto& c : cases) {
    auto r = directives::eval_pp_expr(c.cond, table, "if");
    // `r` tells success from failure and `*r` holds the truth value, so a false condition gives
    // "0" and not an error.
    EXPECT_EQ(r ? std::string(*r ? "1" : "0") : r.error(), c.want) << c.cond;
  }
  // The third argument is the directive name that ends the message.
  EXPECT_EQ(directives::eval_pp_expr("1 / 0", table, "elif").error(), "division by zero in #elif");
}

// `defined` is answered before expansion, so that its name is not expanded.
TEST(Directives, ResolveDefined) {
  macros::MacroTable table;
  // X expands to 0, yet `defined X` must give 1: what counts is that the name is defined, not its
  // value.
  table.define("X 0");
  struct Case { const char* cond; const char* want; };
  // The answer is put in with a space on both sides, so it cannot join a neighbouring token. The
  // word inside a string literal stays untouched.
  const Case cases[] = {
      {"X", "X"}, {"defined X&&defined(Y)", " 1 && 0 "}, {"!defined ( X ) || \"defined\"", "! 1  || \"defined\""},
      {"defined", "missing identifier after 'defined' in #elif"},
      {"defined(X Y)", "missing ')' after 'defined' in #elif"},
  };
  for (const auto& c : cases) {
    auto r = directives::resolve_defined(c.cond, table, "elif");
    EXPECT_EQ(r ? *r : r.error(), c.want) << c.cond;
  }
}

// Nesting costs no native stack, and the work grows with the length.
TEST(Directives, DeepConditions) {
  const macros::MacroTable table;
  const size_t n = 200000;
  auto eval = [&](const std::string& s) {
    auto r = directives::eval_pp_expr(s, table, "if");
    return r ? std::string(*r ? "1" : "0") : r.error();
  };
  EXPECT_EQ(eval(std::string(n, '(') + "1" + std::string(n, ')')), "1");
  EXPECT_EQ(eval(std::string(n, '(') + "1" + std::string(n - 1, ')')), "missing ')' in #if");
  std::string neg;
  // The space keeps two minus signs from being read as one `--` token.
  for (size_t i = 0; i < n; ++i) neg += "- ";
  EXPECT_EQ(eval(neg + "1 == 1"), "1");  // an even number of minus signs
  std::string chain, tail;
  // The conditionals nest to the right, 50000 deep, and each skipped branch would fail if it were
  // evaluated.
  for (size_t i = 0; i < n / 4; ++i) chain += "0 ? 1 / 0 : ";
  EXPECT_EQ(eval(chain + "1"), "1");
  for (size_t i = 0; i < n / 4; ++i) tail += " + 1";
  // Subtraction and addition must group from the left: 0 - 50000 plus 50000 ones is 0. Grouping
  // from the right would give -100000, which is true. The literal has to equal `n / 4`, so change
  // both together.
  EXPECT_EQ(eval("0 - 50000" + tail), "0");
}

TEST(Conditional, Groups) {
  conditional::ConditionalStack s;
  EXPECT_TRUE(s.is_active());
  s.pop();  // nothing open: no effect
  s.push_else();
  s.push_elif(true);
  EXPECT_TRUE(s.is_active());
  EXPECT_TRUE(s.entries.empty());

  // #if 0 / #elif 1 / #elif 1 / #else
  s.push_if(false);
  EXPECT_FALSE(s.is_active());
  s.push_elif(true);
  EXPECT_TRUE(s.is_active());
  // A true condition is not enough here: an earlier branch of this group was already taken, which
  // also keeps the `#else` below inactive.
  s.push_elif(true);
  EXPECT_FALSE(s.is_active());
  s.push_else();
  EXPECT_FALSE(s.is_active());
  s.pop();

  // #if 1 / #else / #else: a second #else does not reopen.
  s.push_if(true);
  s.push_else();
  EXPECT_FALSE(s.is_active());
  s.push_else();
  EXPECT_FALSE(s.is_active());
  s.pop();

  // Nested inside an inactive group nothing becomes active.
  s.push_if(false);
  s.push_if(true);
  EXPECT_FALSE(s.is_active());
  s.push_else();
  EXPECT_FALSE(s.is_active());
  s.push_elif(true);
  EXPECT_FALSE(s.is_active());
  s.pop();
  EXPECT_FALSE(s.is_active());
  // Popping the inner group brings back the outer one, which has taken no branch yet, so its
  // `#else` becomes active. The true conditions pushed inside must not count as a branch taken by
  // the outer group.
  s.push_else();
  EXPECT_TRUE(s.is_active());
  s.pop();
  EXPECT_TRUE(s.entries.empty());
}
