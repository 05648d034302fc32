#include <gtest/gtest.h>

#include "preprocessor/conditional.h"
#include "preprocessor/directives.h"

using namespace preprocessor;

TEST(Directives, ParseDirectiveLine) {
  struct Case { const char* line; bool directive; const char* name; const char* arg; };
  const Case cases[] = {
      {"#define X 1", true, "define", "X 1"},
      {"  #  include \"a.h\"  ", true, "include", "\"a.h\""},
      {"#", true, "", ""},
      {"#if(1)", true, "if(1)", ""},
      {"#include<a.h>", true, "include<a.h>", ""},
      {"#endif\t\v junk \xC2\xA0", true, "endif", "junk"},
      {"int x; # no", false, "", ""},
      {"", false, "", ""},
      {"   ", false, "", ""},
      {"\v#define X", false, "", ""},
  };
  for (const auto& c : cases) {
    auto d = directives::parse_directive_line(c.line);
    ASSERT_EQ(d.has_value(), c.directive) << c.line;
    if (d) {
      EXPECT_EQ(d->first, c.name) << c.line;
      EXPECT_EQ(d->second, c.arg) << c.line;
    }
  }
}

TEST(Directives, EvalPpExpr) {
  macros::MacroTable table;
  table["X"] = macros::ObjectMacro{"1"};
  table["FOO"] = macros::ObjectMacro{"1"};
  struct Case { const char* cond; bool value; };
  const Case cases[] = {
      {"", false}, {"  ", false}, {"0", false}, {"00", false}, {"1", true}, {"007", true},
      {"+5", true}, {"-1", true}, {"+0", false}, {"-0", false}, {"+", false}, {"-", false},
      {"1+1", false}, {"0x10", false}, {"FOO", false}, {" 1 ", true}, {"1 ", true},
      {"9223372036854775807", true}, {"9223372036854775808", false},
      {"-9223372036854775808", true}, {"-9223372036854775809", false},
      {"defined X", true}, {"defined(X)", true}, {"defined ( X )", true}, {"defineddefined X", true}, {"defined defined X", false},
      {"defined((X))", true}, {"defined Y", false}, {"defined X && defined FOO", false},
      {"defined", false},
  };
  for (const auto& c : cases) EXPECT_EQ(directives::eval_pp_expr(c.cond, table), c.value) << c.cond;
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
  s.push_else();
  EXPECT_TRUE(s.is_active());
  s.pop();
  EXPECT_TRUE(s.entries.empty());
}
