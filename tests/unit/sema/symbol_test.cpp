#include "sema/symbol.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ast::types::IntKind;
using ast::types::make_int;
using sema::symbol::Symbol;
using sema::symbol::SymbolKind;
using sema::symbol::SymbolTable;

Symbol var(IntKind k = IntKind::Int) { return Symbol{make_int(k), {}, SymbolKind::Variable}; }

TEST(SymbolTable, PopKeepsTheGlobalScope) {
  SymbolTable t;
  ASSERT_TRUE(t.define("g", var()).ok());
  t.pop_scope();
  t.pop_scope();
  ASSERT_EQ(t.depth(), 1u);
  EXPECT_NE(t.lookup("g"), nullptr);
}

TEST(SymbolTable, InnerNameShadowsUntilPopped) {
  SymbolTable t;
  ASSERT_TRUE(t.define("x", var(IntKind::Long)).ok());
  t.push_scope();
  ASSERT_TRUE(t.define("x", Symbol{make_int(IntKind::Char), {}, SymbolKind::Typedef}).ok());
  EXPECT_EQ(t.lookup("x")->kind, SymbolKind::Typedef);
  t.pop_scope();
  EXPECT_EQ(t.lookup("x")->kind, SymbolKind::Variable);
  EXPECT_EQ(t.lookup("x")->ty->kind.as<ast::types::TypeKind::Int>()->kind, IntKind::Long);
  EXPECT_EQ(t.lookup("y"), nullptr);
}

TEST(SymbolTable, RedefinitionFailsAndKeepsTheFirst) {
  SymbolTable t;
  ASSERT_TRUE(t.define("n", var(IntKind::Short)).ok());
  auto again = t.define("n", var(IntKind::Long));
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "redefinition of 'n'");
  EXPECT_EQ(t.lookup("n")->ty->kind.as<ast::types::TypeKind::Int>()->kind, IntKind::Short);
}

// Enough names to make the table grow while bindings at three depths hide
// one another; closing a scope must bring back exactly what it hid.
TEST(SymbolTable, ManyNamesShadowedAtSeveralDepths) {
  SymbolTable t;
  auto name = [](int i) { return "v" + std::to_string(i); };
  auto kind_of = [&](int i) { return t.lookup(name(i))->ty->kind.as<ast::types::TypeKind::Int>()->kind; };
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(t.define(name(i), var(IntKind::Char)).ok());
  t.push_scope();
  for (int i = 0; i < 500; i += 2) ASSERT_TRUE(t.define(name(i), var(IntKind::Short)).ok());
  t.push_scope();
  for (int i = 0; i < 1000; i += 4) ASSERT_TRUE(t.define(name(i), var(IntKind::Long)).ok());
  EXPECT_EQ(t.depth(), 3u);
  EXPECT_FALSE(t.define("v8", var()).ok());  // only the innermost scope counts
  EXPECT_EQ(kind_of(8), IntKind::Long);
  EXPECT_EQ(kind_of(6), IntKind::Short);
  EXPECT_EQ(kind_of(7), IntKind::Char);
  EXPECT_EQ(kind_of(996), IntKind::Long);
  t.pop_scope();
  EXPECT_EQ(kind_of(8), IntKind::Short);
  EXPECT_EQ(t.lookup("v996"), nullptr);
  EXPECT_TRUE(t.define("v996", var()).ok());  // a name seen before, bound again
  t.pop_scope();
  EXPECT_EQ(kind_of(8), IntKind::Char);
  EXPECT_EQ(t.lookup("v996"), nullptr);
  EXPECT_FALSE(t.define("v3", var()).ok());
}

// Definitions are recorded per name for the file, apart from bindings: a
// name first met in a scope closed since, or bound at no depth, still has
// its definition, and recording one binds nothing.
TEST(SymbolTable, DefinitionsOutliveScopesAndBindNothing) {
  SymbolTable t;
  t.push_scope();
  ASSERT_TRUE(t.define("inner", var()).ok());
  EXPECT_TRUE(t.note_definition("inner"));
  t.pop_scope();
  EXPECT_EQ(t.lookup("inner"), nullptr);
  EXPECT_FALSE(t.note_definition("inner"));
  EXPECT_TRUE(t.note_definition("f"));
  EXPECT_EQ(t.lookup("f"), nullptr);
  ASSERT_TRUE(t.define("f", var(IntKind::Long)).ok());
  EXPECT_EQ(t.lookup("f")->ty->kind.as<ast::types::TypeKind::Int>()->kind, IntKind::Long);
  EXPECT_FALSE(t.note_definition("f"));
  for (int i = 0; i < 300; ++i) EXPECT_TRUE(t.note_definition("d" + std::to_string(i)));  // the table grows
  EXPECT_FALSE(t.note_definition("inner"));
  EXPECT_FALSE(t.note_definition("d17"));
  EXPECT_EQ(t.lookup("d17"), nullptr);
}

}  // namespace
