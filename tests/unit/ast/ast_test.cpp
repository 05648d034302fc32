/*
 * Checks the syntax tree's value types: the exact debug text of types and expressions, the
 * independence of copies, and the types that declarators build. Nodes are made by hand with one
 * shared span, so expected strings can be assembled from fixed pieces. The copy test changes a
 * copy and then looks at the original, for types, expressions and function definitions in turn.
 * Block items are tested separately, because they are stored in chunks that can be freed while a
 * walk is under way.
 */
#include <gtest/gtest.h>

#include "ast/ast.h"

using namespace ast;
using types::IntKind;
using types::Signedness;
using types::Type;
using types::TypeKind;

namespace {

// The expected span text in the expression debug test spells out these numbers, so the two must
// change together.
const common::span::Span kSpan(0, 5, common::span::FileId(0));

// Builds an integer literal with the default literal type and no type annotation, which is why
// debug text built from it ends in "ty: None".
expr::Expr lit(int64_t v) { return expr::make_expr(expr::ExprKind::IntLiteral{v}, kSpan); }

Type int_t() { return types::make_int(IntKind::Int); }

}  // namespace

TEST(AstTypes, PointerToKeepsQualifiersOnPointee) {
  // The const is put on char before the pointer is made, as in "const char *": it must stay with
  // the pointee and not move to the pointer itself.
  Type c = types::make_int(IntKind::Char);
  c.qualifiers.is_const = true;
  Type p = Type::pointer_to(c);
  EXPECT_FALSE(p.qualifiers.is_const);
  ASSERT_TRUE(p.kind.is<TypeKind::Pointer>());
  EXPECT_TRUE(p.kind.as<TypeKind::Pointer>()->pointee->qualifiers.is_const);
}

TEST(AstTypes, DebugText) {
  // Every type in the table, nested ones included, has default qualifiers, so this one string
  // serves at all levels.
  const std::string q = "TypeQualifiers { is_const: false, is_volatile: false, is_restrict: false }";
  struct Case {
    Type ty;
    std::string kind_text;
  };
  std::vector<Case> cases = {
      {int_t(), "Int(Int, Signed)"},
      {types::make_int(IntKind::LongLong, Signedness::Unsigned), "Int(LongLong, Unsigned)"},
      {Type{TypeKind::Float{types::FloatKind::Double}, {}}, "Float(Double)"},
      {Type::pointer_to(types::make_int(IntKind::Char)), "Pointer(Type { kind: Int(Char, Signed), qualifiers: " + q + " })"},
      {Type{TypeKind::Array{Box<Type>(int_t()), std::nullopt}, {}},
       "Array(Type { kind: Int(Int, Signed), qualifiers: " + q + " }, None)"},
      {Type{TypeKind::Enum{}, {}}, "Enum(None, None)"},
      {Type{TypeKind::Struct{std::string("a\nb"), std::nullopt}, {}}, "Struct(Some(\"a\\nb\"), None)"},
      {Type{TypeKind::Union{std::nullopt, std::vector<types::StructField>{{std::string("x"), int_t(), 3}}}, {}},
       "Union(None, Some([StructField { name: Some(\"x\"), ty: Type { kind: Int(Int, Signed), qualifiers: " + q +
           " }, bit_width: Some(3) }]))"},
      {Type{TypeKind::Enum{std::string("E"), std::vector<types::EnumVariant>{{"A", -1}, {"B", std::nullopt}}}, {}},
       "Enum(Some(\"E\"), Some([EnumVariant { name: \"A\", value: Some(-1) }, EnumVariant { name: \"B\", value: None "
       "}]))"},
      {Type{TypeKind::Function{Box<types::FunctionType>(types::FunctionType{types::make_void(), {int_t()}, true})}, {}},
       "Function(FunctionType { return_type: Type { kind: Void, qualifiers: " + q +
           " }, params: [Type { kind: Int(Int, Signed), qualifiers: " + q + " }], is_variadic: true })"},
      {Type{TypeKind::TypedefName{"T"}, {}}, "TypedefName(\"T\")"},
  };
  // Each row is checked twice, as the bare kind and wrapped in a full Type, so the table needs to
  // hold only the kind's text.
  for (const auto& c : cases) {
    EXPECT_EQ(types::debug(c.ty.kind), c.kind_text);
    EXPECT_EQ(types::debug(c.ty), "Type { kind: " + c.kind_text + ", qualifiers: " + q + " }");
  }
}

TEST(AstExpr, DebugText) {
  const std::string sp = "Span { start: 0, end: 5, file_id: FileId(0) }";
  // Gives the text of an untyped expression at kSpan around the given kind. It is used for the
  // outer expression and for operands, since operands print in full inside their parent.
  auto wrap = [&](const std::string& k) { return "Expr { kind: " + k + ", span: " + sp + ", ty: None }"; };
  using K = expr::ExprKind;
  struct Case {
    K kind;
    std::string text;
  };
  // The literal's type decides how its stored 64 bits print: -1 prints as -1 by default but as
  // 18446744073709551615 when marked UnsignedLong. Characters and strings print with escapes, and
  // a double always shows a fraction or an exponent, as in 1.0 and 1e20.
  std::vector<Case> cases = {
      {K::IntLiteral{-1}, "IntLiteral(-1)"},
      {K::IntLiteral{-1, expr::IntLiteralType::UnsignedLong}, "IntLiteral(18446744073709551615)"},
      {K::IntLiteral{42, expr::IntLiteralType::UnsignedInt}, "IntLiteral(42)"},
      {K::FloatLiteral{1e20}, "FloatLiteral(1e20)"},
      {K::FloatLiteral{1.0}, "FloatLiteral(1.0)"},
      {K::CharLiteral{U'\''}, "CharLiteral('\\'')"},
      {K::CharLiteral{U'\n'}, "CharLiteral('\\n')"},
      {K::StringLiteral{"a\"b"}, "StringLiteral(\"a\\\"b\")"},
      {K::Binary{expr::BinaryOp::Add, lit(1), lit(2)}, "Binary(Add, " + wrap("IntLiteral(1)") + ", " + wrap("IntLiteral(2)") + ")"},
      {K::Call{expr::make_expr(K::Ident{"f"}, kSpan), {}}, "Call { callee: " + wrap("Ident(\"f\")") + ", args: [] }"},
      {K::Assign{expr::BinaryOp::Shl, lit(1), lit(2)},
       "Assign { op: Some(Shl), target: " + wrap("IntLiteral(1)") + ", value: " + wrap("IntLiteral(2)") + " }"},
      {K::Cast{types::make_void(), lit(0)},
       "Cast { ty: Type { kind: Void, qualifiers: TypeQualifiers { is_const: false, is_volatile: false, is_restrict: "
       "false } }, expr: " + wrap("IntLiteral(0)") + " }"},
      {K::Unary{expr::UnaryOp::Deref, lit(7)}, "Unary(Deref, " + wrap("IntLiteral(7)") + ")"},
      {K::Comma{{lit(1), lit(2)}}, "Comma([" + wrap("IntLiteral(1)") + ", " + wrap("IntLiteral(2)") + "])"},
  };
  for (const auto& c : cases) EXPECT_EQ(expr::debug(expr::make_expr(c.kind, kSpan)), wrap(c.text));

  expr::Expr typed = lit(3);
  // Once a type is set it prints as Some(...) after the span; the rows above cover only the None
  // case.
  typed.ty = types::make_void();
  EXPECT_EQ(expr::debug(typed), "Expr { kind: IntLiteral(3), span: " + sp +
                                    ", ty: Some(Type { kind: Void, qualifiers: TypeQualifiers { is_const: false, "
                                    "is_volatile: false, is_restrict: false } }) }");
}

// Each part copies a node, changes something nested inside the copy, and expects the original to
// read as before. Comparing only the top level would miss children shared between the two.
TEST(AstCopy, DeepCopiesAreIndependent) {
  Type s{TypeKind::Struct{std::string("S"), std::vector<types::StructField>{{std::string("a"), int_t(), std::nullopt}}}, {}};
  Type copy = s;
  // The copy gets both a changed field and an added one, so the original is checked for the old
  // name and the old count of 1.
  copy.kind.as<TypeKind::Struct>()->fields.mut().at(0).name = "b";
  copy.kind.as<TypeKind::Struct>()->fields.mut().push_back({std::nullopt, int_t(), 1});
  EXPECT_EQ(*s.kind.as<TypeKind::Struct>()->fields->at(0).name, "a");
  EXPECT_EQ(s.kind.as<TypeKind::Struct>()->fields->size(), 1u);

  expr::Expr e = expr::make_expr(expr::ExprKind::Binary{expr::BinaryOp::Mul, lit(1), lit(2)}, kSpan);
  expr::Expr e2 = e;
  // The write goes through the copy's left operand, a child node, while the type is set on the
  // copy itself; the original must keep the value 1 and no type.
  e2.kind.as<expr::ExprKind::Binary>()->left->kind = expr::ExprKind::IntLiteral{9};
  e2.ty = int_t();
  EXPECT_EQ(e.kind.as<expr::ExprKind::Binary>()->left->kind.as<expr::ExprKind::IntLiteral>()->value, 1);
  EXPECT_FALSE(e.ty.has_value());

  std::vector<expr::Expr> args;
  args.push_back(lit(1));
  args.push_back(lit(2));
  using Call = expr::ExprKind::Call;
  expr::Expr call =
      expr::make_expr(Call{expr::make_expr(expr::ExprKind::Ident{"f"}, kSpan), expr::ExprList(std::move(args))}, kSpan);
  expr::Expr call2 = call;
  // Only the second argument of the copy changes. The original must keep 2 there, and the first
  // argument must still print the same in both calls.
  call2.kind.as<Call>()->args[1].kind = expr::ExprKind::IntLiteral{9};
  EXPECT_EQ(call.kind.as<Call>()->args[1].kind.as<expr::ExprKind::IntLiteral>()->value, 2);
  EXPECT_EQ(expr::debug(call2.kind.as<Call>()->args[0]), expr::debug(call.kind.as<Call>()->args[0]));

  stmt::Stmt body{stmt::StmtKind::Compound{}, kSpan};
  // The single Function step starts with an empty parameter list, and that list is what params()
  // and params_mut() reach below.
  decl::FunctionDef f{decl::Declarator{{decl::DerivedDeclarator::Function{}}, std::string("main"), kSpan},
                      Box<stmt::Stmt>(body), int_t(), kSpan};
  decl::FunctionDef f2 = f;
  f2.params_mut()->push_back(decl::ParamDecl{std::nullopt, int_t(), kSpan});
  f2.body->kind.as<stmt::StmtKind::Compound>()->items.push_back(stmt::Stmt{stmt::StmtKind::Break{}, kSpan});
  EXPECT_TRUE(f.params()->empty());
  EXPECT_TRUE(f.body->kind.as<stmt::StmtKind::Compound>()->items.empty());
}

// Freeing the chunks of block items a walk has passed: from the first, or
// after a chunk kept, up to the chunk an iterator starts or the end. What
// stays reads in order and takes more items at the end.
TEST(AstBlockItems, ReleaseBetweenKeepsTheRest) {
  // Numbered in order, the items fall into chunks as 0-1, 2-4, 5 and 6-7.
  const std::vector<size_t> chunk_sizes = {2, 3, 1, 2};
  struct Case {
    int kept;  // the chunk kept, -1: none
    int upto;  // the chunk the iterator starts, 4: the end
    std::vector<int> left;
  };
  // With chunk 0 kept and chunk 3 as the limit, chunks 1 and 2 go, that is items 2 to 5, leaving
  // 0, 1, 6 and 7. In the rows {-1, 0} and {0, 1} nothing lies between the two ends, so all eight
  // items stay.
  const Case cases[] = {
      {-1, 0, {0, 1, 2, 3, 4, 5, 6, 7}}, {-1, 2, {5, 6, 7}}, {-1, 4, {}},
      {0, 1, {0, 1, 2, 3, 4, 5, 6, 7}},  {0, 3, {0, 1, 6, 7}}, {1, 4, {0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    // Goto labels long enough to live on the heap, so a leak or a double
    // free shows under the sanitizers.
    auto label = [](int i) { return "a_label_longer_than_inline_text_" + std::to_string(i); };
    stmt::BlockItems items;
    int n = 0;
    for (size_t size : chunk_sizes) {
      std::vector<stmt::BlockItem> chunk;
      for (size_t i = 0; i < size; ++i) chunk.emplace_back(stmt::Stmt{stmt::StmtKind::Goto{label(n++)}, kSpan});
      // Each append must open a new chunk of its own, even for one item; the expected results and
      // the starts_chunk check below depend on it.
      items.append(chunk);
    }
    const stmt::BlockItems& walked = items;
    // Finds the start of chunk k by stepping over the sizes of the chunks before it. For k = 4
    // that is 2 + 3 + 1 + 2 = 8 steps, which is the end.
    auto chunk_start = [&](int k) {
      auto it = walked.begin();
      for (int i = 0; i < k; ++i) std::advance(it, chunk_sizes[i]);
      return it;
    };
    const auto it = chunk_start(c.upto);
    // This must hold for the end as well, since the rows with upto 4 pass it as the limit.
    EXPECT_TRUE(it.starts_chunk());
    // Passing end() as the first argument means that no chunk is kept, so releasing begins at the
    // very first one.
    items.release_between(c.kept < 0 ? walked.end() : chunk_start(c.kept), it);
    // Adding an item after the release shows that the tail is still usable, even in the row {-1,
    // 4} where nothing was left. The number 8 follows the last label used, 7.
    items.push_back(stmt::Stmt{stmt::StmtKind::Goto{label(8)}, kSpan});
    std::vector<int> left = c.left;
    left.push_back(8);
    std::vector<std::string> want, got;
    for (int i : left) want.push_back(label(i));
    for (const auto& item : items) got.push_back(std::get<stmt::Stmt>(item).kind.as<stmt::StmtKind::Goto>()->label);
    EXPECT_EQ(got, want) << "kept " << c.kept << ", up to " << c.upto;
    EXPECT_EQ(items.size(), left.size());
  }
}

TEST(AstFunctionDef, ParamsComeFromFirstFunctionStep) {
  using D = decl::DerivedDeclarator;
  decl::ParamDecl p{std::nullopt, int_t(), kSpan};
  // Two Function steps tell the first from the last: only the first has a parameter and is
  // variadic, so a size of 1 and a true flag show which one was picked. The Pointer ahead of it
  // must be skipped.
  decl::FunctionDef f{decl::Declarator{{D::Pointer{}, D::Function{{p}, true}, D::Function{{}, false}}, "f", kSpan},
                      Box<stmt::Stmt>(stmt::Stmt{stmt::StmtKind::Compound{}, kSpan}), int_t(), kSpan};
  ASSERT_NE(f.params(), nullptr);
  EXPECT_EQ(f.params()->size(), 1u);
  EXPECT_TRUE(f.function_step()->is_variadic);
  // With no Function step left there is no parameter list, and the result is null rather than an
  // empty list.
  f.declarator.derived = {D::Pointer{}};
  EXPECT_EQ(f.params(), nullptr);
}

TEST(AstDeclaredType, PointersBindToBaseAndFirstArrayIsOutermost) {
  using D = decl::DerivedDeclarator;
  struct Case {
    std::vector<D> steps;
    std::string text;
  };
  // The base type is const, and that const must show only on the innermost Int; each pointer or
  // array layer around it prints the default qualifiers in q.
  const std::string I = "Type { kind: Int(Int, Signed), qualifiers: TypeQualifiers { is_const: true, is_volatile: false, is_restrict: false } }";
  const std::string q = ", qualifiers: TypeQualifiers { is_const: false, is_volatile: false, is_restrict: false } }";
  // Pointer steps wrap the base first, in order; array steps then wrap from last to first. So
  // m[2][3] wraps int in the length 3 and that in the length 2, which leaves the first bound
  // outermost.
  std::vector<Case> cases = {
      // int *a[3]: array of three pointers
      {{D::Pointer{}, D::Array{lit(3)}}, "Type { kind: Array(Type { kind: Pointer(" + I + ")" + q + ", Some(3))" + q},
      // int m[2][3]: array of two arrays of three
      {{D::Array{lit(2)}, D::Array{lit(3)}},
       "Type { kind: Array(Type { kind: Array(" + I + ", Some(3))" + q + ", Some(2))" + q},
      // int **p(...): function steps are skipped
      {{D::Pointer{}, D::Pointer{{true, false, false}}, D::Function{}},
       "Type { kind: Pointer(Type { kind: Pointer(" + I + ")" + q + ")" + q},
      // a non-literal size and no size give no length
      {{D::Array{expr::make_expr(expr::ExprKind::Ident{"N"}, kSpan)}, D::Array{}},
       "Type { kind: Array(Type { kind: Array(" + I + ", None)" + q + ", None)" + q},
  };
  Type base = int_t();
  base.qualifiers.is_const = true;
  for (const auto& c : cases) EXPECT_EQ(types::debug(declared_type(base, c.steps)), c.text);

  // The optional callback supplies a length for a size that is not a literal: N has no length in
  // the table above, but gets 8 here.
  auto folded = declared_type(base, {D::Array{expr::make_expr(expr::ExprKind::Ident{"N"}, kSpan)}},
                              [](const expr::Expr&) { return std::optional<uint64_t>(8); });
  EXPECT_EQ(*folded.kind.as<TypeKind::Array>()->length, 8u);
}
