#include "sema/symbol.h"

#include <gtest/gtest.h>

namespace {

using ast::types::IntKind;
using ast::types::make_int;
using sema::symbol::Symbol;
using sema::symbol::SymbolKind;
using sema::symbol::SymbolTable;

Symbol var(const char* name, IntKind k = IntKind::Int) { return Symbol{name, make_int(k), SymbolKind::Variable, {}}; }

TEST(SymbolTable, PopKeepsTheGlobalScope) {
  SymbolTable t;
  ASSERT_TRUE(t.define(var("g")).ok());
  t.pop_scope();
  t.pop_scope();
  ASSERT_EQ(t.depth(), 1u);
  EXPECT_NE(t.lookup("g"), nullptr);
}

TEST(SymbolTable, InnerNameShadowsUntilPopped) {
  SymbolTable t;
  ASSERT_TRUE(t.define(var("x", IntKind::Long)).ok());
  t.push_scope();
  ASSERT_TRUE(t.define(Symbol{"x", make_int(IntKind::Char), SymbolKind::Typedef, {}}).ok());
  EXPECT_EQ(t.lookup("x")->kind, SymbolKind::Typedef);
  t.pop_scope();
  EXPECT_EQ(t.lookup("x")->kind, SymbolKind::Variable);
  EXPECT_EQ(t.lookup("x")->ty.kind.as<ast::types::TypeKind::Int>()->kind, IntKind::Long);
  EXPECT_EQ(t.lookup("y"), nullptr);
}

TEST(SymbolTable, RedefinitionFailsAndKeepsTheFirst) {
  SymbolTable t;
  ASSERT_TRUE(t.define(var("n", IntKind::Short)).ok());
  auto again = t.define(var("n", IntKind::Long));
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "redefinition of 'n'");
  EXPECT_EQ(t.lookup("n")->ty.kind.as<ast::types::TypeKind::Int>()->kind, IntKind::Short);
}

}  // namespace
