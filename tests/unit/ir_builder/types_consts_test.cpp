// Type lowering, member layout with bit-fields, and constant expressions.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ir/builder.h"
#include "ir/printer.h"
#include "parser/parser.h"
#include "sema/checker.h"

namespace {

using ir::builder::FieldInfo;
using ir::builder::IrBuilder;

// A checked unit and a builder that has lowered it, so its maps (tags,
// typedefs, enumerators) hold what the unit declared.
struct Lowered {
  ast::TranslationUnit unit;
  IrBuilder builder;
  // Stays empty when lowering succeeds, and also when parsing fails, because lower() then returns
  // before it reaches the builder. A test that compares it with "" relies on the expectations
  // inside lower() to report a parse failure.
  std::string error;
};

// `checked_clean`: the checker finds nothing wrong (else the builder's
// answer for input the checker refuses is what is looked at).
std::unique_ptr<Lowered> lower(const std::string& src, bool checked_clean = true) {
  auto out = std::make_unique<Lowered>();
  // The parser and the checker report into this one emitter, so the error count tested below
  // covers both stages.
  common::diagnostic::DiagnosticEmitter diag;
  auto parsed = parser::parse(src, common::span::FileId(0), diag);
  EXPECT_TRUE(parsed.ok()) << src;
  if (!parsed.ok()) return out;
  out->unit = std::move(parsed.value());
  auto checked = sema::analyze(out->unit, diag);
  // The checker is expected to return normally even for input it refuses; what it found wrong
  // shows only in diag.error_count. Lowering therefore goes ahead in either case, which lets a
  // test look at the builder's answer for a refused unit.
  EXPECT_TRUE(checked.ok()) << src;
  if (checked_clean) {
    EXPECT_EQ(diag.error_count, 0u) << "front-end errors in: " << src;
  }
  // Only the error message and the builder's own state are kept. The module itself is dropped with
  // `m`, so tests that look at globals or functions run ir::lower on the same unit again.
  auto m = out->builder.lower_translation_unit(out->unit);
  if (!m.ok()) out->error = m.error().message;
  return out;
}

// Names a struct or union by its tag alone, with nothing in the second part. The members must
// therefore come from what the builder recorded while lowering the unit, so the tag has to be
// declared in the source given to lower().
ast::types::Type tag_type(const std::string& tag, bool is_union = false) {
  if (is_union) return ast::types::Type{ast::types::TypeKind::Union{tag, std::nullopt}, {}};
  return ast::types::Type{ast::types::TypeKind::Struct{tag, std::nullopt}, {}};
}

// ---------------------------------------------------------------- lower_type

TEST(IrBuilderTypes, LowerTypeTable) {
  struct Case {
    const char* decl;  // declares `v` as the last declaration
    const char* text;
  };
  // Signedness does not survive lowering: unsigned char and unsigned become plain i8 and i32.
  // Array dimensions nest from the outside in, so v[3][4] is three rows of four. Sizes are folded
  // first: N * 2 + 1 with N = 3 gives 7, and sizeof(long) << 1 is 8 << 1 = 16.
  const Case cases[] = {
      {"unsigned char v;", "i8"},
      {"short v;", "i16"},
      {"unsigned v;", "i32"},
      {"long long v;", "i64"},
      {"unsigned long v;", "i64"},
      {"_Bool v;", "i1"},
      {"float v;", "f32"},
      {"long double v;", "f64"},
      {"char **v;", "i8**"},
      {"int *v[2];", "[2 x i32*]"},
      {"int v[3][4];", "[3 x [4 x i32]]"},
      {"int **v[2][3];", "[2 x [3 x i32**]]"},
      {"enum E { X, Y } v;", "i32"},
      {"struct S { char c; double d; } v;", "{ i8, f64 }"},
      {"union U { char c[5]; int i; } v;", "union { [5 x i8], i32 }"},
      // Typedef names lower to the type they name, in every position.
      {"typedef long W; W v;", "i64"},
      {"typedef long W; W *v[2];", "[2 x i64*]"},
      {"typedef struct { long w; char c; } R; R v;", "{ i64, i8 }"},
      {"typedef struct P { int a; } P; struct Q { P p; P *q; } v;", "{ { i32 }, { i32 }* }"},
      // Array sizes are constant expressions.
      {"enum { N = 3 }; int v[N * 2 + 1];", "[7 x i32]"},
      {"int v[sizeof(long) << 1];", "[16 x i32]"},
  };
  for (const auto& c : cases) {
    auto l = lower(c.decl);
    ASSERT_EQ(l->error, "") << c.decl;
    // The entry must exist before at() is called on the next line, or the lookup would throw and
    // hide which declaration failed.
    ASSERT_TRUE(l->builder.globals.count("v")) << c.decl;
    EXPECT_EQ(l->builder.globals.at("v").ty.text(), c.text) << c.decl;
  }
}

TEST(IrBuilderTypes, SelfReferentialStructsTerminateWithTheirSizes) {
  auto l = lower(
      "struct N { int v; struct N *next; };"
      "struct T { struct T *left; struct T *right; long key; };"
      "typedef struct L { struct L *next; char c; } L;");
  ASSERT_EQ(l->error, "");
  auto& b = l->builder;
  // The int takes bytes 0 to 3, padding brings the pointer to 8, and the pointer ends at 16. For
  // T, two pointers of 8 bytes put key at 16 and the end at 24.
  EXPECT_EQ(b.lower_type(tag_type("N")).size(), 16u);
  EXPECT_EQ(b.lower_type(tag_type("T")).size(), 24u);
  auto key = b.struct_field_offset(tag_type("T"), "key");
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->offset, 16u);
  // The inner pointer keeps its size; its pointee is opaque.
  EXPECT_EQ(b.lower_type(tag_type("N")).text(), "{ i32, i8* }");
  // Tag and typedef are both spelled L here. Asking through a TypedefName checks that size and
  // member lookups follow the typedef to the struct: next fills bytes 0 to 7, c sits at 8, and the
  // 9 bytes used round up to 16.
  ast::types::Type l_name{ast::types::TypeKind::TypedefName{"L"}, {}};
  EXPECT_EQ(b.lower_type(l_name).size(), 16u);
  auto c = b.struct_field_offset(l_name, "c");
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->offset, 8u);
}

TEST(IrBuilderTypes, ParamTypesTurnArraysIntoPointers) {
  auto l = lower("int f(int v[10], int **pp, char m[2][3]) { return 0; }");
  ASSERT_EQ(l->error, "");
  const auto& params = std::get<ast::decl::FunctionDef>(l->unit.decls[0]).params();
  ASSERT_NE(params, nullptr);
  // Only the outermost array dimension turns into a pointer. In char m[2][3] the 2 disappears and
  // the row type stays, giving [3 x i8]*, so that m[1] still steps over three bytes.
  const char* expected[] = {"i32*", "i32**", "[3 x i8]*"};
  for (size_t i = 0; i < 3; ++i) {
    const auto& p = (*params)[i];
    // The base type and the declarator's derived parts are passed separately, since the AST keeps
    // `int` apart from the `[10]` or `**` that belongs to the name.
    auto t = l->builder.build_param_type(p.ty, p.declarator->derived);
    ASSERT_TRUE(t) << i;
    EXPECT_EQ(t->text(), expected[i]) << i;
  }
}

TEST(IrBuilderTypes, ParamInnerArraySizesAreConstants) {
  // Inner sizes fold like other array sizes and size the rows; the
  // outermost one is dropped, so a variable there is no matter.
  auto l = lower("enum { K = 3 }; int f(int n, long a[n], long b[][K + 1], char c[][sizeof(long)][2]) { return 0; }");
  ASSERT_EQ(l->error, "");
  // The enum declaration is decls[0], so the function is the second entry; std::get would throw on
  // the wrong one.
  const auto& params = std::get<ast::decl::FunctionDef>(l->unit.decls[1]).params();
  ASSERT_NE(params, nullptr);
  const char* expected[] = {"i32", "i64*", "[4 x i64]*", "[8 x [2 x i8]]*"};
  for (size_t i = 0; i < 4; ++i) {
    const auto& p = (*params)[i];
    auto t = l->builder.build_param_type(p.ty, p.declarator->derived);
    ASSERT_TRUE(t) << i;
    EXPECT_EQ(t->text(), expected[i]) << i;
  }
  // A variable row length would make b[1] the same row as b[0].
  for (const char* src : {"int f(int n, long b[][n]) { return b[1][0]; }", "int g(int n, char c[2][3][n]) { return 0; }"}) {
    // lower() also expects no front-end errors here, so the refusal must come from the builder. In
    // the second source the parameter is never used, and its type alone is enough to fail the
    // unit.
    auto v = lower(src);
    EXPECT_NE(v->error.find("array size is not an integer constant"), std::string::npos) << src << ": " << v->error;
  }
}

// ---------------------------------------------------------------- layout

TEST(IrBuilderLayout, StructFieldOffsetTable) {
  struct Case {
    const char* body;  // the members of `struct S`
    const char* member;
    std::optional<uint64_t> offset;  // nothing: no such member
    // First bit within the unit, then width in bits; `offset` is the byte offset of that unit.
    // With `int a : 3; int b : 5;` both share the unit at 0, and b is {3, 5}.
    std::optional<std::pair<int, int>> bits;
  };
  using B = std::pair<int, int>;
  // A bit-field that does not fit in what is left of its unit starts the next one: 30 + 4 exceeds
  // 32, so b moves to offset 4 and bit 0. A zero-width field closes the unit in the same way,
  // while an unnamed field with a width only uses up bits: 16 + 8 puts b at bit 24.
  const Case cases[] = {
      {"char c; int i;", "i", 4, std::nullopt},
      {"char c; int i;", "c", 0, std::nullopt},
      {"char c; double d; short s;", "s", 16, std::nullopt},
      {"int a : 3; int b : 5; int c;", "a", 0, B{0, 3}},
      {"int a : 3; int b : 5; int c;", "b", 0, B{3, 5}},
      {"int a : 3; int b : 5; int c;", "c", 4, std::nullopt},
      {"int a : 30; int b : 4;", "b", 4, B{0, 4}},
      {"int a : 3; int : 0; int b : 2;", "b", 4, B{0, 2}},
      {"char x; int a : 4;", "a", 4, B{0, 4}},
      {"int a : 16; int : 8; int b : 8;", "b", 0, B{24, 8}},
      {"int a : 1; long l; int b : 1;", "b", 16, B{0, 1}},
      // Refused by the checker ("duplicate member"); the builder answers the first.
      {"int a; int a;", "a", 0, std::nullopt},
      {"int a;", "nope", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    std::string src = std::string("struct S { ") + c.body + " };";
    // The string_view makes this a comparison of contents; two const char pointers would be
    // compared by address. It switches off the clean check for just the one body that the checker
    // refuses.
    auto l = lower(src, std::string_view(c.body) != "int a; int a;");
    ASSERT_EQ(l->error, "") << src;
    auto f = l->builder.struct_field_offset(tag_type("S"), c.member);
    // Both sides must agree on whether the member exists before either is dereferenced. For the
    // "nope" row the expected answer is no value, and the loop then moves on.
    ASSERT_EQ(f.has_value(), c.offset.has_value()) << src << " ." << c.member;
    if (!f) continue;
    EXPECT_EQ(f->offset, *c.offset) << src << " ." << c.member;
    ASSERT_EQ(f->bitfield.has_value(), c.bits.has_value()) << src << " ." << c.member;
    if (c.bits) {
      EXPECT_EQ(f->bitfield->first, c.bits->first) << src << " ." << c.member;
      EXPECT_EQ(f->bitfield->second, c.bits->second) << src << " ." << c.member;
      // Bit-fields are read and written through their whole unit, so the type reported is that of
      // the unit, i32, whatever the width of the field.
      EXPECT_TRUE(f->ty.is<ir::ir::IrType::I32>());
    }
  }
}

TEST(IrBuilderLayout, UnionMembersAllAtZero) {
  auto l = lower("union U { char c; double d; int i; };");
  ASSERT_EQ(l->error, "");
  for (const char* m : {"c", "d", "i"}) {
    auto f = l->builder.struct_field_offset(tag_type("U", true), m);
    ASSERT_TRUE(f.has_value()) << m;
    EXPECT_EQ(f->offset, 0u) << m;
  }
  // The widest member, the double, sets the size of the union.
  EXPECT_EQ(l->builder.lower_type(tag_type("U", true)).size(), 8u);
}

// Every unit that a bit-field access touches lies inside the object.
TEST(IrBuilderLayout, BitFieldStructsCoverTheirUnits) {
  struct Case {
    const char* body;
    uint64_t size;
  };
  // Bit-fields take 4-byte units here even when declared as char or short, which is why `char a :
  // 3; char b;` needs 8 bytes and not 2. In the last row the unit follows the long at offset 8 and
  // ends at 12, and the long's alignment rounds that up to 16.
  const Case cases[] = {
      {"int a : 3; int b : 5; int c;", 8},
      {"char a : 3; char b;", 8},
      {"int a : 30; int b : 4;", 8},
      {"char c; short s : 4;", 8},
      {"long l; int a : 1;", 16},
  };
  for (const auto& c : cases) {
    std::string src = std::string("struct S { ") + c.body + " };";
    auto l = lower(src);
    ASSERT_EQ(l->error, "") << src;
    auto& b = l->builder;
    uint64_t size = b.lower_type(tag_type("S")).size();
    EXPECT_EQ(size, c.size) << src;
    for (const auto& f : b.member_layout(tag_type("S"))) {
      // A bit-field access covers 4 bytes from its offset however narrow the field is, so the end
      // is measured with the unit's size and not the field's width. An end past the size would
      // mean that a store to the field overwrites whatever follows the object.
      uint64_t end = f.offset + (f.bitfield ? 4 : f.ty.size());
      EXPECT_LE(end, size) << src;
    }
  }
}

// ---------------------------------------------------------------- constants

TEST(IrBuilderConst, EvalConstExprTable) {
  struct Case {
    const char* expr;
    int64_t value;
  };
  // Results wrap to the type of the expression and are then held in 64 bits: 0u - 1 is 4294967295,
  // not -1, and (short)70000 is 70000 - 65536 = 4464. In `K ? -1 : 0 ? 2 : 3u` the unsigned arm
  // decides the common type, so the chosen -1 also becomes 4294967295. Operands that are not
  // evaluated may be invalid, as the 1 / 0 after `0 &&` shows.
  const Case cases[] = {
      {"-(2 - 5)", 3},
      {"7 / 2", 3},
      {"-7 / 2", -3},
      {"-7 % 2", -1},
      {"'A' + 1", 66},
      {"K * 2", 6},
      {"K", 3},
      {"1 << 2", 4},
      {"1L << 40", int64_t{1} << 40},
      {"1 << 31", -2147483647 - 1},
      {"4000000000u / 3", 1333333333},
      {"0u - 1", 4294967295},
      {"256 >> 4", 16},
      {"-16 >> 2", -4},
      {"~5", -6},
      {"!0 + !7", 1},
      {"6 & 3 | 8 ^ 1", 11},
      {"(1 == 1) + (2 != 2) + (1 <= 1) + (2 >= 3) + (1 < 2) + (1 > 2)", 3},
      {"3 > 2 && 0", 0},
      {"0 || 2", 1},
      {"0 && 1 / 0", 0},
      {"K ? 10 : 20", 10},
      // A ?: chain takes the common type of its arms that are constants.
      {"0 ? 1 : K ? 2 : 3", 2},
      {"K ? -1 : 0 ? 2 : 3u", 4294967295},
      {"0 ? 1u : 0 ? 2 : -5", 4294967291},
      {"1 ? 7 : undeclared_name ? 1u : 2", 7},
      {"K ? 5 : 1 / 0 ? 1 : 2", 5},
      {"(char)300", 44},
      {"(unsigned char)-1", 255},
      {"(short)70000", 4464},
      {"(int)2.9", 2},
      {"sizeof(int) + sizeof(long)", 12},
      {"sizeof(struct S)", 16},
      {"sizeof(T)", 16},
  };
  for (const auto& c : cases) {
    std::string src = std::string("enum { K = 3 }; struct S { char c; long l; }; typedef struct S T; int probe = ") +
                      c.expr + ";";
    // The stages are run by hand instead of through lower(), which would lower the probe too and
    // would object to the row with an undeclared name.
    common::diagnostic::DiagnosticEmitter diag;
    auto parsed = parser::parse(src, common::span::FileId(0), diag);
    ASSERT_TRUE(parsed.ok()) << src;
    ast::TranslationUnit unit = std::move(parsed.value());
    (void)sema::analyze(unit, diag);  // an undeclared name is reported there
    // A new builder for each row, since every source declares K, S and T again.
    IrBuilder b;
    // Register K, S and T without lowering the probe itself.
    for (size_t i = 0; i + 1 < unit.decls.size(); ++i) {
      auto r = b.lower_global_declaration(std::get<ast::decl::Declaration>(unit.decls[i]));
      ASSERT_TRUE(r.ok());
    }
    const auto& decl = std::get<ast::decl::Declaration>(unit.decls.back());
    const auto& init = *decl.init_declarators[0].init;
    // The initializer must be a single expression, not a brace list; as<> picks that form out and
    // the evaluator is called on it directly.
    const auto& e = *init.as<ast::expr::InitializerValue::Expr>()->expr;
    auto v = b.eval_const_expr(e);
    ASSERT_TRUE(v.ok()) << c.expr;
    EXPECT_EQ(*v, c.value) << c.expr;
  }
}

// A case label that is not an integer constant would stand for 0 and pick
// another case.
TEST(IrBuilderConst, CaseLabelsMustBeIntegerConstants) {
  // A parameter, a floating constant, a global variable, an assignment and a comparison of an
  // address: none of them is an integer constant expression, though the front end lets each one
  // through to the builder.
  for (const char* label : {"y", "1.5", "g", "(y = 1)", "&g != 0"}) {
    auto l = lower(std::string("int g; int f(int x, int y) { switch (x) { case 0: return 1; case ") + label +
                   ": return 2; } return 3; }");
    EXPECT_EQ(l->error, "case label does not reduce to an integer constant") << label;
  }
  // Labels inside an if or a loop still belong to the enclosing switch, so the builder has to
  // check them at any depth and not only at the top level of the switch body.
  for (const char* nested : {"if (x) { case y: return 2; }", "while (x) { case 1.5: return 2; }"}) {
    auto l = lower(std::string("int f(int x, int y) { switch (x) { case 0: return 1; ") + nested + " } return 3; }");
    EXPECT_EQ(l->error, "case label does not reduce to an integer constant") << nested;
  }
  // These fold to the distinct values 12, 2, 97 and 8. A cast from a floating constant is allowed
  // where the bare 1.5 above is not.
  auto ok = lower(
      "enum { K = 4 }; int f(int x) { switch (x) { case K * 3: case (int)2.5: case 'a': case sizeof(long): return 1; } "
      "return 0; }");
  EXPECT_EQ(ok->error, "");
}

TEST(IrBuilderConst, DivisionByZeroIsAnError) {
  // An array size, a global initializer and a case label all give the same message. For the label
  // this more exact reason takes the place of the general one about not reducing to a constant.
  for (const char* src : {"int a[4 / (2 - 2)];", "int x = 5 % 0;", "int f(int x) { switch (x) { case 1 / 0: ; } return 0; }"}) {
    auto l = lower(src);
    EXPECT_EQ(l->error, "division by zero in constant expression") << src;
  }
}

TEST(IrBuilderConst, GlobalInitializersConvertToTheGlobalsType) {
  auto l = lower(
      "double d = 2; float f = 1 / 4.0; char c = 300; unsigned short us = -1; _Bool b = 7;"
      "long big = 1L << 40; int i = 2.75; char *p = 0;");
  ASSERT_EQ(l->error, "");
  struct Expect {
    const char* name;
    bool is_float;
    // One double serves for both kinds of constant. The largest integer here, 1L << 40, is a power
    // of two and far below 2^53, so comparing as double loses nothing.
    double value;
  };
  const Expect expects[] = {{"d", true, 2.0},         {"f", true, 0.25}, {"c", false, 44},
                            {"us", false, 65535},     {"b", false, 1},   {"big", false, 1099511627776.0},
                            {"i", false, 2},          {"p", false, 0}};
  auto m = ir::lower(l->unit);
  ASSERT_TRUE(m.ok());
  // The loop pairs globals with expectations by index, so the counts must match first, and the
  // globals must come out in the order of their declarations.
  ASSERT_EQ(m->globals.size(), std::size(expects));
  for (size_t i = 0; i < std::size(expects); ++i) {
    const auto& g = m->globals[i];
    EXPECT_EQ(g.name, expects[i].name);
    ASSERT_TRUE(g.initializer.has_value()) << g.name;
    // The kind of constant follows the global's type, not the initializer's: `double d = 2` must
    // yield a Float and `int i = 2.75` an Int of 2. The null pointer is an Int of 0.
    if (expects[i].is_float) {
      ASSERT_TRUE(g.initializer->is<ir::ir::Constant::Float>()) << g.name;
      EXPECT_EQ(g.initializer->as<ir::ir::Constant::Float>()->value, expects[i].value) << g.name;
    } else {
      ASSERT_TRUE(g.initializer->is<ir::ir::Constant::Int>()) << g.name;
      EXPECT_EQ(static_cast<double>(g.initializer->as<ir::ir::Constant::Int>()->value), expects[i].value) << g.name;
    }
  }
}

// A name is internal when any file-scope declaration of it says static, as
// C gives a later declaration the linkage of the first; static locals are.
TEST(IrBuilderDecl, StaticNamesAreInternal) {
  auto l = lower(
      "static int s; extern int s; int e; static int x = 2; extern int x; int plain = 1;"
      "static int proto(void); int proto(void) { return 1; }"
      "static int def(void) { static int n; return n; } int pub(void) { return 0; }");
  ASSERT_EQ(l->error, "");
  auto m = ir::lower(l->unit);
  ASSERT_TRUE(m.ok());
  // Globals and functions can share one map because C keeps file-scope names in a single name
  // space. The comparison ignores order but fails on any additional name, so the static local must
  // appear as def.n.0 and nothing else may be emitted.
  std::map<std::string, bool> internal;
  for (const auto& g : m->globals) internal[g.name] = g.internal;
  for (const auto& f : m->functions) internal[f.name] = f.internal;
  const std::map<std::string, bool> want = {{"s", true},     {"e", false},   {"x", true},
                                            {"plain", false}, {"proto", true}, {"def", true},
                                            {"def.n.0", true}, {"pub", false}};
  EXPECT_EQ(internal, want);
}

// A global's data keeps integers of one size that follow each other in one
// run, and prints and places every one of them as its own piece would:
// bit-fields merged into a unit of a run, values their type cannot hold,
// padding and the zeros after the last item.
TEST(IrBuilderConst, GlobalDataRunsOfIntegers) {
  struct Case {
    const char* src;
    const char* ir;
    size_t pieces;  // at most
  };
  // In b, hi = -3 is 11101 in five bits, or 29, and 29 << 3 plus lo = 5 gives 237. In p, -1 and -2
  // become 15 and 14, so the unit is 14 * 16 + 15 = 239. The struct M cannot form one run: three
  // bytes of padding part each char from its int, hence six pieces for two elements.
  const Case cases[] = {
      {"struct B { unsigned lo : 3; int hi : 5; int x; } b[3] = {{5, -3, 9}, {1, 2, 3}, {7, 7, 7}};",
       "@b = global [3 x { i32, i32 }] { i32 237, i32 9, i32 17, i32 3, i32 63, i32 7 }\n\n", 3},
      {"struct P { int a : 4; int b : 4; } p[3] = {{1, 2}, {3, 4}, {-1, -2}};",
       "@p = global [3 x { i32 }] { i32 33, i32 67, i32 239 }\n\n", 3},
      {"char c[4] = {300, 1, -129};", "@c = global [4 x i8] { i8 44, i8 1, i8 127, zero 1 }\n\n", 2},
      {"long l[2] = {-1, 1L << 40};", "@l = global [2 x i64] { i64 -1, i64 1099511627776 }\n\n", 1},
      {"struct M { char c; int i; } m[2] = {{1, 2}, {3, 4}};",
       "@m = global [2 x { i8, i32 }] { i8 1, zero 3, i32 2, i8 3, zero 3, i32 4 }\n\n", 6},
      {"int t[6] = {1, 2, 3, 4};", "@t = global [6 x i32] { i32 1, i32 2, i32 3, i32 4, zero 8 }\n\n", 2},
  };
  for (const auto& c : cases) {
    auto l = lower(c.src);
    ASSERT_EQ(l->error, "") << c.src;
    auto m = ir::lower(l->unit);
    ASSERT_TRUE(m.ok()) << c.src;
    // The text is compared for the whole module, so grouping integers into runs must leave no
    // trace in the output; the piece count below is what shows the grouping.
    EXPECT_EQ(ir::printer::IrPrinter::print_module(*m), c.ir) << c.src;
    ASSERT_EQ(m->globals.size(), 1u);
    EXPECT_LE(m->globals[0].data.size(), c.pieces) << c.src;
  }
  // A long list is a few pieces, not one per item.
  std::string big = "int big[3000] = {";
  // Values run from -500 to 499 and include 0 at i = 500 and i = 1500. Since two pieces are the
  // limit, a zero in the middle must stay in the run; only the 1000 missing items at the end
  // become a zero piece.
  for (int i = 0; i < 2000; ++i) big += std::to_string(i * 7919 % 1000 - 500) + ",";
  auto l = lower(big + "};");
  ASSERT_EQ(l->error, "");
  auto m = ir::lower(l->unit);
  ASSERT_TRUE(m.ok());
  EXPECT_LE(m->globals[0].data.size(), 2u);
}

// Floating constants convert to integers as the generated code converts
// them; out-of-range values (undefined in C) get one fixed answer.
TEST(IrBuilderConst, FloatToIntegerTable) {
  struct Case {
    double f;
    unsigned bits;
    bool is_unsigned;
    // Unsigned 64-bit results past INT64_MAX are held as the same bit pattern, so 2^63 as unsigned
    // is expected as INT64_MIN.
    int64_t want;
  };
  const int64_t min64 = INT64_MIN;
  // Conversion drops the fraction before the range matters, so -32768.5 still fits in 16 signed
  // bits and 255.5 in 8 unsigned ones. Among the out-of-range rows, 64-bit targets give INT64_MIN,
  // while 1e30 to 32 bits gives 0, which equals the low 32 bits of that value.
  const Case cases[] = {
      {1e19, 64, true, static_cast<int64_t>(10000000000000000000ull)},
      {18446744073709549568.0, 64, true, static_cast<int64_t>(18446744073709549568ull)},
      {9223372036854775808.0, 64, true, min64},
      {9223372036854774784.0, 64, false, 9223372036854774784},
      {-9223372036854775808.0, 64, false, min64},
      {4294967295.0, 32, true, 4294967295},
      {-2147483648.0, 32, false, -2147483648LL},
      {65535.9, 16, true, 65535},
      {-32768.5, 16, false, -32768},
      {255.5, 8, true, 255},
      {-128.9, 8, false, -128},
      // Out of range.
      {1e19, 64, false, min64},
      {1e30, 32, true, 0},
      {-1e30, 64, true, min64},
      {std::numeric_limits<double>::quiet_NaN(), 64, false, min64},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ir::builder::float_to_int(c.f, c.bits, c.is_unsigned), c.want)
        << c.f << " to " << (c.is_unsigned ? "unsigned " : "signed ") << c.bits << " bits";
  }
  // Global initializers fold the same way, and a constant cast keeps the
  // value of its type.
  auto l = lower(
      "unsigned long a = 1e19; unsigned long b = 1e19f; unsigned c = 4e9f; long d = (int)0xffffffffu;"
      "unsigned long e = (unsigned)-1; double f = 0xffffffffffffffffUL;");
  ASSERT_EQ(l->error, "");
  auto m = ir::lower(l->unit);
  ASSERT_TRUE(m.ok());
  // The second value differs from the first because 1e19f is rounded to single precision before it
  // is converted. The last two show extension by the source type: (int)0xffffffffu is -1 and stays
  // -1 as a long, while (unsigned)-1 widens to 4294967295.
  const int64_t ints[] = {static_cast<int64_t>(10000000000000000000ull), static_cast<int64_t>(9999999980506447872ull),
                          4000000000, -1, 4294967295};
  // One more than the integer list, for the double f, which is checked separately after the loop.
  ASSERT_EQ(m->globals.size(), std::size(ints) + 1);
  for (size_t i = 0; i < std::size(ints); ++i) {
    const auto& g = m->globals[i];
    ASSERT_TRUE(g.initializer && g.initializer->is<ir::ir::Constant::Int>()) << g.name;
    EXPECT_EQ(g.initializer->as<ir::ir::Constant::Int>()->value, ints[i]) << g.name;
  }
  const auto& f = m->globals.back();
  ASSERT_TRUE(f.initializer && f.initializer->is<ir::ir::Constant::Float>());
  // The nearest double to 2^64 - 1 is 2^64. Reading the same bits as signed would have given -1.0.
  EXPECT_EQ(f.initializer->as<ir::ir::Constant::Float>()->value, 18446744073709551616.0);
}

// Constant float arithmetic rounds every operation to float, as the program
// would; a double operand makes it double.
TEST(IrBuilderConst, FloatConstantsFoldInSinglePrecision) {
  auto l = lower(
      "double sum = 0.1f + 0.2f; double mixed = 1.0f / 3.0; double big = 16777217 * 1.0f;"
      "double neg = -0.1f; double lit = 0.1f; double dbl = 0.1L;");
  ASSERT_EQ(l->error, "");
  // The expected values are computed by the host in the same precision. 16777217 is 2^24 + 1,
  // which a float cannot hold, so multiplying by 1.0f yields 16777216. The L suffix keeps double
  // precision, so 0.1L must differ from 0.1f.
  const double expects[] = {
      static_cast<double>(0.1f + 0.2f),
      static_cast<double>(1.0f) / 3.0,
      16777216.0,
      -static_cast<double>(0.1f),
      static_cast<double>(0.1f),
      0.1,
  };
  auto m = ir::lower(l->unit);
  ASSERT_TRUE(m.ok());
  ASSERT_EQ(m->globals.size(), std::size(expects));
  for (size_t i = 0; i < std::size(expects); ++i) {
    const auto& g = m->globals[i];
    ASSERT_TRUE(g.initializer.has_value() && g.initializer->is<ir::ir::Constant::Float>()) << g.name;
    // Exact equality is intended: a sum folded in double and one folded in float differ only in
    // their later digits, and a tolerance would accept either.
    EXPECT_EQ(g.initializer->as<ir::ir::Constant::Float>()->value, expects[i]) << g.name;
  }
}

TEST(IrBuilderConst, InitializersThatAreNotConstantsAreRefused) {
  // Lists, strings and addresses are constants; values read at run time are not.
  for (const char* src : {"int x; int y = x;", "int x; int a[2] = {1, x};", "int f(void); int g = f();",
                          "int f(void) { static int n = f(); return n; }"}) {
    auto l = lower(src);
    // The message goes on with the name of the global, so just the part before it is searched for.
    // A static local inside a function is refused in the same words as a file-scope global.
    EXPECT_NE(l->error.find("unsupported initializer for global '"), std::string::npos) << src << ": " << l->error;
  }
}

TEST(IrBuilderConst, ListItemsMakeNoPointerFromAFloatingValueNorTheOtherWay) {
  // As for a lone initializer, which the checker refuses.
  for (const char* src : {"double d[2] = {1, (int *)0};", "struct W { int n; float f; } w = {1, (char *)1};",
                          "int x; double e[1] = {&x};", "int *p[2] = {0, 2.5};", "char *q[1] = {1.0f};"})
    EXPECT_EQ(lower(src)->error, "incompatible types in initialization") << src;
  // Close neighbours of the refused lists that must pass: a float widening to double, a literal 0
  // as a null pointer beside an address, and a string beside a null pointer.
  for (const char* src : {"double d[2] = {1, 2.5f};", "int x; int *p[2] = {0, &x};", "char *s[2] = {\"a\", 0};"})
    EXPECT_EQ(lower(src)->error, "") << src;
}

}  // namespace
