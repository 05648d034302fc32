#include "sema/checker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/parser.h"

namespace {

using ast::types::Type;
using ast::types::TypeKind;
using common::diagnostic::DiagnosticEmitter;

// The short notation of types: Int(Char, Signed), Pointer(Void),
// Array(Int(Int, Signed), 4), Struct(Some("s")).
std::string brief(const Type& t) {
  const auto& k = t.kind;
  if (auto* p = k.as<TypeKind::Pointer>()) return "Pointer(" + brief(*p->pointee) + ")";
  if (auto* a = k.as<TypeKind::Array>())
    return "Array(" + brief(*a->element) + ", " + (a->length ? std::to_string(*a->length) : "None") + ")";
  if (auto* f = k.as<TypeKind::Function>()) {
    std::string s = "Function(" + brief(f->func->return_type) + ", [";
    for (size_t i = 0; i < f->func->params.size(); ++i) s += (i ? ", " : "") + brief(f->func->params[i]);
    return s + "], " + (f->func->is_variadic ? "true" : "false") + ")";
  }
  if (auto* s = k.as<TypeKind::Struct>()) return "Struct(" + (s->name ? *s->name : "") + (s->fields ? " {..}" : "") + ")";
  return ast::types::debug(k);
}

std::string brief(const ast::Shared<Type>& t) { return t ? brief(*t) : "None"; }

struct Checked {
  ast::TranslationUnit unit;
  DiagnosticEmitter diag;
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& d : diag.diagnostics) out.push_back(d.message);
    return out;
  }
};

Checked check(const std::string& src) {
  Checked c;
  auto parsed = parser::parse(src, common::span::FileId(0), c.diag);
  EXPECT_TRUE(parsed.ok()) << src;
  EXPECT_EQ(c.diag.error_count, 0u) << "syntax errors in: " << src;
  if (!parsed.ok()) return c;
  c.unit = std::move(parsed.value());
  auto r = sema::analyze(c.unit, c.diag);
  EXPECT_TRUE(r.ok()) << src;
  return c;
}

// The body statements of the last function definition in the unit.
const ast::stmt::BlockItems& last_body(const ast::TranslationUnit& u) {
  const auto& def = std::get<ast::decl::FunctionDef>(u.decls.back());
  return def.body->kind.as<ast::stmt::StmtKind::Compound>()->items;
}

// The recorded type of the last expression statement of the last function.
std::string last_expr_type(const Checked& c) {
  const ast::expr::Expr* last = nullptr;
  for (const auto& item : last_body(c.unit))
    if (auto* s = std::get_if<ast::stmt::Stmt>(&item))
      if (auto* e = s->kind.as<ast::stmt::StmtKind::Expr>()) last = &e->expr;
  return last ? brief(last->ty) : "<no expression statement>";
}

struct TypeCase {
  const char* globals;  // file-scope declarations
  const char* locals;   // declarations at the top of the function
  const char* expr;
  const char* type;
};

TEST(CheckerTypes, RecordedExpressionTypes) {
  const TypeCase cases[] = {
      {"", "int i; double d;", "i + 2.0", "Float(Double)"},
      {"", "long l; unsigned u;", "l + u", "Int(Long, Signed)"},
      {"", "long l; unsigned long ul;", "l + ul", "Int(Long, Unsigned)"},
      {"", "unsigned u; int i;", "u * i", "Int(Int, Unsigned)"},
      {"", "unsigned char uc;", "uc + 1", "Int(Int, Signed)"},
      // float arithmetic is float unless a double takes part.
      {"", "float f;", "f * f", "Float(Float)"},
      {"", "float f; long l;", "l / f", "Float(Float)"},
      {"", "float f; double d;", "f - d", "Float(Double)"},
      {"", "float f; int i;", "i ? f : 1", "Float(Float)"},
      // A literal with an f suffix is a float; l and L leave a double.
      {"", "", "1.5f", "Float(Float)"},
      {"", "", "1.5F", "Float(Float)"},
      {"", "", "1.5L", "Float(Double)"},
      {"", "int i;", "i + 0.5f", "Float(Float)"},
      {"", "", "0.5f * 2.0", "Float(Double)"},
      {"", "", "-0.5f", "Float(Float)"},
      {"", "int i;", "i ? 1.0f : 2", "Float(Float)"},
      {"", "int *p; int *q;", "p - q", "Int(Long, Signed)"},
      {"", "int *p;", "p + 1", "Pointer(Int(Int, Signed))"},
      {"", "int *p;", "1 + p", "Pointer(Int(Int, Signed))"},
      {"", "int *p;", "p - 1", "Pointer(Int(Int, Signed))"},
      {"", "int arr[4];", "arr + 1", "Pointer(Int(Int, Signed))"},
      {"", "int arr[4];", "arr - 1", "Pointer(Int(Int, Signed))"},
      {"", "int arr[4]; int *p;", "p - arr", "Int(Long, Signed)"},
      {"", "char c; int i;", "c << i", "Int(Int, Signed)"},
      {"", "long l; char c;", "l >> c", "Int(Long, Signed)"},
      {"", "char c; int i; double d;", "c ? i : d", "Float(Double)"},
      {"", "int c; char *s; int *p;", "c ? s : 0", "Pointer(Int(Char, Signed))"},
      {"", "int c; int *p;", "c ? 0 : p", "Pointer(Int(Int, Signed))"},
      {"", "int c; int i; unsigned u;", "c ? i : c ? u : 1", "Int(Int, Unsigned)"},
      {"", "int c; double d;", "c ? 1 : c ? 2 : d", "Float(Double)"},
      {"", "int c; char *s;", "c ? s : c ? 0 : 0", "Pointer(Int(Char, Signed))"},
      {"char *f(int);", "", "f(1)", "Pointer(Int(Char, Signed))"},
      {"void *malloc(unsigned long);", "", "malloc(8)", "Pointer(Void)"},
      {"char *g(void) { return 0; }", "", "g()", "Pointer(Int(Char, Signed))"},
      {"", "", "printf(\"x\")", "Int(Int, Signed)"},
      {"typedef unsigned long T;", "int x;", "(T)x", "Int(Long, Unsigned)"},
      {"typedef unsigned long T;", "int x;", "(T)x + 1", "Int(Long, Unsigned)"},
      {"typedef struct { int x; } Pt;", "void *v;", "((Pt *)v)->x", "Int(Int, Signed)"},
      {"typedef long L; struct S { L n; } s;", "", "s.n * 2", "Int(Long, Signed)"},
      {"", "double d;", "!d", "Int(Int, Signed)"},
      {"", "double d;", "d < d", "Int(Int, Signed)"},
      {"", "unsigned char uc;", "-uc", "Int(Int, Signed)"},
      {"", "unsigned u;", "~u", "Int(Int, Unsigned)"},
      {"", "int i;", "&i", "Pointer(Int(Int, Signed))"},
      {"", "int x;", "sizeof x", "Int(Long, Unsigned)"},
      {"", "", "sizeof(int)", "Int(Long, Unsigned)"},
      {"", "", "'a'", "Int(Int, Signed)"},
      {"", "", "3000000000", "Int(Long, Signed)"},
      {"", "", "1u", "Int(Int, Unsigned)"},
      {"", "", "1L", "Int(Long, Signed)"},
      {"", "", "1ull", "Int(Long, Unsigned)"},
      {"", "", "0x7FFFFFFF", "Int(Int, Signed)"},
      {"", "", "0x80000000", "Int(Int, Unsigned)"},
      {"", "", "037777777777", "Int(Int, Unsigned)"},
      {"", "", "2147483648", "Int(Long, Signed)"},
      {"", "", "4294967296u", "Int(Long, Unsigned)"},
      {"", "", "0x8000000000000000", "Int(Long, Unsigned)"},
      {"", "", "18000000000000000000", "Int(Long, Unsigned)"},
      {"", "", "9223372036854775808L", "Int(Long, Unsigned)"},
      {"", "", "-1 + 0u", "Int(Int, Unsigned)"},
      {"", "", "'\\xff'", "Int(Int, Signed)"},
      {"", "", "\"s\"", "Pointer(Int(Char, Signed))"},
      {"", "int a[2][3];", "a[1]", "Array(Int(Int, Signed), 3)"},
      {"", "char *s;", "2[s]", "Int(Char, Signed)"},
      {"", "double d; int i;", "i = d", "Int(Int, Signed)"},
      {"", "char c;", "c++", "Int(Char, Signed)"},
      {"", "int i; double d;", "(i, d)", "Float(Double)"},
      {"enum { N = 4 };", "int a[N * 2];", "a", "Array(Int(Int, Signed), 8)"},
      {"enum { A = 2, B };", "int a[(B << 1) - A > 3 ? 5 : 1];", "a", "Array(Int(Int, Signed), 5)"},
      {"", "int a[] = {1, 2, 3};", "a", "Array(Int(Int, Signed), 3)"},
      {"extern int g[]; int g[5]; extern int g[];", "", "g", "Array(Int(Int, Signed), 5)"},
      {"", "int m[][2] = {1, 2, 3, 4, 5};", "m", "Array(Array(Int(Int, Signed), 2), 3)"},
      {"", "char s[] = {\"hi\"};", "s", "Array(Int(Char, Signed), 3)"},
      {"", "char s[] = \"hi\";", "s", "Array(Int(Char, Signed), 3)"},
      {"", "int *a[3];", "a", "Array(Pointer(Int(Int, Signed)), 3)"},
      {"int h(int v[10], int m[][3]) { return 0; }", "", "h", "Function(Int(Int, Signed), "
       "[Pointer(Int(Int, Signed)), Pointer(Array(Int(Int, Signed), 3))], false)"},
      {"double half(); double half(double x) { return x / 2; }", "", "half",
       "Function(Float(Double), [Float(Double)], false)"},
      {"int k(char *fmt, ...);", "", "k", "Function(Int(Int, Signed), [Pointer(Int(Char, Signed))], true)"},
  };
  for (const auto& c : cases) {
    std::string src = std::string(c.globals) + "\nvoid t(void) {\n" + c.locals + "\n" + c.expr + ";\n}\n";
    auto checked = check(src);
    EXPECT_EQ(checked.messages(), std::vector<std::string>{}) << src;
    EXPECT_EQ(last_expr_type(checked), c.type) << src;
  }
}

TEST(CheckerTypes, ParameterOfArrayTypeIsAPointerInTheBody) {
  auto c = check("int f(int v[10]) { sizeof v; v; }");
  EXPECT_EQ(last_expr_type(c), "Pointer(Int(Int, Signed))");
}

TEST(CheckerTypes, MainIsAFunctionSymbol) {
  DiagnosticEmitter diag;
  auto parsed = parser::parse("int main(void) { return 0; }", common::span::FileId(0), diag);
  ASSERT_TRUE(parsed.ok());
  sema::checker::SemanticChecker checker(diag);
  ASSERT_TRUE(checker.check(parsed.value()).ok());
  EXPECT_EQ(diag.diagnostics.size(), 0u);
  const auto* main = checker.symbols.lookup("main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->kind, sema::symbol::SymbolKind::Function);
  EXPECT_EQ(brief(main->ty), "Function(Int(Int, Signed), [], false)");
}

// Functions of one type of plain parts share one held type, which the
// expressions naming them are given; types that differ in any part, a
// qualifier included, are held apart, and a later declaration that lists
// the parameters of `int f();` still gives f its own.
TEST(CheckerTypes, FunctionsOfOneTypeShareIt) {
  DiagnosticEmitter diag;
  auto parsed = parser::parse(
      "long a(int x);\n"
      "long b(int y) { return y; }\n"
      "long c(unsigned z);\n"
      "long *d(int);\n"
      "const long *e(int);\n"
      "long **g(int);\n"
      "long h(int, ...);\n"
      "int f();\n"
      "int f(int);\n"
      "int k(int);\n"
      "struct s { int m; };\n"
      "long p(struct s *q);\n"
      "long r(struct s *q);\n"
      "long t(void) { return b(1) + a(2); }\n",
      common::span::FileId(0), diag);
  ASSERT_TRUE(parsed.ok());
  sema::checker::SemanticChecker checker(diag);
  ASSERT_TRUE(checker.check(parsed.value()).ok());
  EXPECT_EQ(diag.diagnostics.size(), 0u);
  auto held = [&](const char* name) {
    const auto* sym = checker.symbols.lookup(name);
    EXPECT_NE(sym, nullptr) << name;
    return sym ? sym->ty.get() : nullptr;
  };
  EXPECT_EQ(held("a"), held("b"));
  EXPECT_EQ(brief(*held("a")), "Function(Int(Long, Signed), [Int(Int, Signed)], false)");
  EXPECT_EQ(held("f"), held("k"));
  EXPECT_EQ(brief(checker.symbols.lookup("f")->ty), "Function(Int(Int, Signed), [Int(Int, Signed)], false)");
  const char* apart[] = {"a", "c", "d", "e", "g", "h", "f", "p", "r"};
  for (const char* x : apart)
    for (const char* y : apart) {
      if (x != y) {
        EXPECT_NE(held(x), held(y)) << x << " " << y;
      }
    }
  const auto& e_ret = held("e")->kind.as<TypeKind::Function>()->func->return_type;
  EXPECT_TRUE(e_ret.kind.as<TypeKind::Pointer>()->pointee->qualifiers.is_const);
  EXPECT_TRUE(held("h")->kind.as<TypeKind::Function>()->func->is_variadic);
  // The call in t has b's return type.
  const auto& ret = std::get_if<ast::stmt::Stmt>(&last_body(parsed.value())[0]);
  ASSERT_NE(ret, nullptr);
  EXPECT_EQ(brief(ret->kind.as<ast::stmt::StmtKind::Return>()->value->ty), "Int(Long, Signed)");
}

// The resolved specifier types written back into declarations.
TEST(CheckerTypes, DeclarationTypesAreResolved) {
  auto c = check(
      "struct point { int x; int y; };\n"
      "const struct point cp;\n"
      "const int ci;\n"
      "typedef const int CI;\n"
      "CI k;\n");
  const auto& decls = c.unit.decls;
  const auto& cp = std::get<ast::decl::Declaration>(decls[1]).ty;
  EXPECT_EQ(brief(cp), "Struct(point {..})");
  EXPECT_FALSE(cp.qualifiers.is_const);
  EXPECT_TRUE(std::get<ast::decl::Declaration>(decls[2]).ty.qualifiers.is_const);
  const auto& k = std::get<ast::decl::Declaration>(decls[4]).ty;
  EXPECT_EQ(brief(k), "Int(Int, Signed)");
  EXPECT_TRUE(k.qualifiers.is_const);
}

struct DiagCase {
  const char* src;
  std::vector<std::string> messages;
};

TEST(CheckerDiagnostics, Findings) {
  const std::string inc = "incomplete type 'struct node' (undefined or forward-declared)";
  const DiagCase cases[] = {
      {"int main(void) { return 0; }", {}},
      // The target of an assignment is judged by its own name even when the
      // value names others; only the innermost block's names clash.
      {"enum { A }; int g; int f(int x) { A = x + g; g = A; f = x; &A; &f; return 0; }",
       {"expression is not assignable", "expression is not assignable", "cannot take the address of an rvalue"}},
      // What a void pointer points to takes no value; it may be read as void.
      {"typedef void V; void f(void *p, const void *q, V *r) { *p = 1; p[0] = 2.5; *q = 3; *r = 4; (void)*p; }",
       {"invalid use of void expression", "invalid use of void expression", "invalid use of void expression",
        "invalid use of void expression"}},
      // Void and functions have no size; pointers to them and calls of them do.
      {"typedef void V; void v(void); int g(int); int a[sizeof(void) + 1]; "
       "long f(void *p) { return sizeof(V) + sizeof *p + sizeof v() + sizeof g + sizeof(g) + sizeof(void *) + "
       "sizeof(p) + sizeof g(1) + sizeof(&g); }",
       {"invalid application of 'sizeof' to a void type", "invalid application of 'sizeof' to a void type",
        "invalid application of 'sizeof' to a void type", "invalid application of 'sizeof' to a void type",
        "invalid application of 'sizeof' to a function type", "invalid application of 'sizeof' to a function type"}},
      {"int f(int p) { int x; { int x; int p; } int p; int x; return x; }",
       {"redefinition of 'p'", "redefinition of 'x'"}},
      {"struct W { int a; int b; int c; int d; int e; int f; int g; int h; int i; int j; };"
       "struct S { int a; int b; };"
       "int k(struct W *w, struct S *s) { return w->j + w->a + s->b + w->zz + s->j; }",
       {"no member named 'zz' in struct/union", "no member named 'j' in struct/union"}},
      {"int f(void) { return y + 1; }", {"undeclared identifier 'y'"}},
      {"int f(void) { for (int i = 0; i < 3; i++) {} return i; }", {"undeclared identifier 'i'"}},
      {"int f(void) { printf(\"%d\", 1); return foo(1); }", {"undeclared identifier 'foo'"}},
      {"struct s { int x; }; int f(struct s *p, int *ip) { struct s v; p.x; v->x; ip->x; v.z; return 0; }",
       {"member access requires struct or union type", "pointer member access (->) requires pointer type",
        "pointer member access requires pointer to struct/union", "no member named 'z' in struct/union"}},
      {"struct node *p;", {inc, inc}},
      {"struct node *p, *q;", {inc, inc, inc}},
      {"struct node;", {inc}},
      {"struct node { int v; struct node *next; }; struct node *p, *q;", {}},
      {"struct node { int v; struct node *next; }; int f(struct node *n) { return n->next->next->v; }", {}},
      // Objects of a struct type need its body; pointers to it do not.
      {"struct A { int n; struct B b; };", {"incomplete type 'struct B' (undefined or forward-declared)"}},
      {"struct A { struct B { int x; } b; struct B c[2]; struct A *next; };", {}},
      {"int f(void) { return sizeof(struct Q) + sizeof(struct Q *); }",
       {"incomplete type 'struct Q' (undefined or forward-declared)"}},
      {"union U { int a; }; int f(void) { return sizeof(union U); }", {}},
      // A prototype is a function: its call yields the declared pointer.
      {"struct P { int x; }; struct P *mk(void); int f(void) { return mk()->x + mk()->y; }",
       {"no member named 'y' in struct/union"}},
      // One tag names one kind of type in a scope; an inner scope may
      // declare the tag anew with a body or alone.
      {"struct u { int a; }; union u { int b; }; enum u { E }; struct v { int a; }; union v *p; enum w { W }; "
       "struct x { union w *q; };",
       {"use of 'u' with tag type that does not match previous declaration",
        "use of 'u' with tag type that does not match previous declaration",
        "use of 'v' with tag type that does not match previous declaration",
        "use of 'w' with tag type that does not match previous declaration"}},
      {"struct u { int a; }; int f(void *p) { return sizeof(union u) + ((union u *)p)->a; } "
       "int g(void) { union u *x; return 0; } struct o { struct i { int a; } m; union i *n; };",
       {"use of 'u' with tag type that does not match previous declaration",
        "use of 'u' with tag type that does not match previous declaration",
        "use of 'u' with tag type that does not match previous declaration",
        "use of 'i' with tag type that does not match previous declaration"}},
      // An inner scope may declare its own tag of an outer tag's name
      // (`union u;`), but a body for it would replace the outer body in the
      // file-wide table of bodies: refused.
      {"struct u { int a; }; int f(void) { union u { int b; } x; return x.b; } "
       "int g(void) { union u; union u *y; return 0; }",
       {"redefinition of tag 'u' in an inner scope is not supported"}},
      // Operators take the operand types C allows; an operand refused makes
      // no type, so the expressions around it stay quiet.
      {"struct S { int a; int b : 3; } s, *ps; union U { int a; } u; int i, *p, arr[2]; float f; "
       "int g(void) { *i; *f; *s; -s; ~u; !s; -p; ~p; s++; --u; &s.b; &ps->b; (long)*p + *arr + !p + -f + p[i]; "
       "sizeof s.b + sizeof(ps->b) + sizeof s.a + sizeof(int); return (long)-*i; }",
       {"invalid operand to unary *", "invalid operand to unary *", "invalid operand to unary *",
        "invalid operand to unary -", "invalid operand to unary ~", "invalid operand to unary !",
        "invalid operand to unary -", "invalid operand to unary ~", "invalid operand to ++", "invalid operand to --",
        "cannot take the address of a bit-field", "cannot take the address of a bit-field",
        "'sizeof' applied to a bit-field", "'sizeof' applied to a bit-field", "invalid operand to unary *"}},
      {"struct S { int a; } s; int i, *p; float f; "
       "int g(void) { s + 1; s == s; s && 1; p * 2; p + p; p + 1.0; 1 - p; p % 2; p << 1; p / 2; i[i]; f[p]; p[f]; "
       "p *= 2; s += 1; 1 + p; p - p; p == 0; p < p; return 0; }",
       {"invalid operands to binary +", "invalid operands to binary ==", "invalid operands to binary &&",
        "invalid operands to binary *", "invalid operands to binary +", "invalid operands to binary +",
        "invalid operands to binary -", "invalid operands to binary %", "invalid operands to binary <<",
        "invalid operands to binary /", "subscripted value is not an array or pointer",
        "array subscript is not an integer", "array subscript is not an integer", "invalid operands to binary *",
        "invalid operands to binary +"}},
      {"struct S { int a; } s; union U { int a; } u; int i; "
       "int g(void) { if (s) {} while (u) {} for (; s;) {} do {} while (u); (int)s; (struct S)i; (void)s; "
       "return s ? 1 : 2; }",
       {"used struct or union value where a scalar is required", "used struct or union value where a scalar is required",
        "used struct or union value where a scalar is required", "used struct or union value where a scalar is required",
        "used struct or union value where a scalar is required", "conversion to non-scalar type requested",
        "used struct or union value where a scalar is required"}},
      // Tentative definitions repeat freely; a parameter and a local of the
      // function's outermost block share a scope, an inner block may shadow.
      {"int x; int x; int f(int a) { int a; return a; }", {"redefinition of 'a'"}},
      // A prototype names each parameter once too; unnamed ones and another
      // declaration's names do not clash.
      {"int f(int a, int a); int g(int a, char b, long c, int b); int h(int, int); int k(int a); "
       "int k(int b) { return b; } void m(void) { int n(int x, int x); }",
       {"redefinition of parameter 'a'", "redefinition of parameter 'b'", "redefinition of parameter 'x'"}},
      // A parameter's array sizes are checked like any other, the outermost
      // (which the pointer drops) included; earlier parameters are in scope.
      {"void a(long b[N0]); void c(long d[][M0]) {} void e(void) { int f(long g[][K0]); } void h(long i[k], int k);"
       "void j(long k[2.5]); void l(long m[][-1]) {} void n(long o[\"x\"]); int p(int q[][]) { return q[1][0]; }"
       "int r(int s[3][]); void t(void) { int u(int v[][2][]); }",
       {"undeclared identifier 'N0'", "undeclared identifier 'M0'", "undeclared identifier 'K0'",
        "undeclared identifier 'k'", "array size is not an integer constant", "array size is negative",
        "array size is not an integer constant", "array type has incomplete element type",
        "array type has incomplete element type", "array type has incomplete element type"}},
      // An array's elements need a length: a typedef of an array without its
      // size (or one of it) is no element, also of a member, a parameter or
      // another typedef; pointers to it and the array itself are fine.
      {"typedef int R[]; typedef R R2; R x[2]; void f(R a[2]) {} void g(R2 b[3]); struct S { R m[2]; int n; };"
       "typedef R R3[3]; typedef int Q[3][]; struct T { int m[3][]; }; void h(void) { R y[2]; }"
       "long k(void) { return sizeof(R) + sizeof(R2) + sizeof(R *); }",
       {"array type has incomplete element type", "array type has incomplete element type",
        "array type has incomplete element type", "array type has incomplete element type",
        "array type has incomplete element type", "array type has incomplete element type",
        "array type has incomplete element type", "array type has incomplete element type",
        "invalid application of 'sizeof' to an incomplete type", "invalid application of 'sizeof' to an incomplete type"}},
      {"typedef int R[]; R g = {1, 2, 3}; R *p; R *q[2]; typedef R *P; P v[3]; void f(R a, R *b) {}"
       "struct S { int n; R m; }; struct U { int n; int m[][3]; }; void h(void) { typedef int R[4]; R z[2]; }"
       "typedef int W[4]; W w[2];",
       {}},
      // What the parser refuses written out, a typedef of a function or an
      // array can bring in: functions returning arrays or functions, arrays
      // of functions, members of function type.
      {"typedef int A[2]; typedef int F(void); typedef F G; A f(void); F g(void); F a[2]; G b[3];"
       "int h(F c[2]) { return 0; } struct S { F m; F n[2]; }; typedef A H(void); typedef F I[2]; typedef int *J(void);"
       "J k[2]; void l(void) { A m(void); } long n(void) { return sizeof(F) + sizeof(G) + sizeof(F *); }"
       "int o(int x) { return (int)(A)x + (F)x + ((A *)0 == 0) + ((F *)0 == 0); }",
       {"'f' declared as function returning an array", "'g' declared as function returning a function",
        "'a' declared as array of functions", "'b' declared as array of functions", "'c' declared as array of functions",
        "field 'm' declared as a function", "'n' declared as array of functions",
        "'H' declared as function returning an array", "'I' declared as array of functions",
        "'k' declared as array of functions", "'m' declared as function returning an array",
        "invalid application of 'sizeof' to a function type", "invalid application of 'sizeof' to a function type",
        "cast specifies array type", "cast specifies function type"}},
      {"typedef int A[2]; typedef int F(void); typedef F *P; A *f(void); F *g(void); F *h[2]; P k[2]; P l(void);"
       "A x[3]; A *y[2]; struct S { F *m; }; void u(void) { int F; int w[2]; }",
       {}},
      // A function typedef's type is its return type here: neither a
      // parameter nor a function may be declared with it alone.
      {"typedef int F(void); int t(F a); int t2(F); int t3(F b) { return 0; } F v; void u(void) { F w; }",
       {"parameter 'a' has function type (function pointers are not supported)",
        "parameter has function type (function pointers are not supported)",
        "parameter 'b' has function type (function pointers are not supported)",
        "function 'v' declared through a typedef is not supported",
        "function 'w' declared through a typedef is not supported"}},
      // A typedef of void is void: no parameter, member or array of it; a
      // lone unnamed parameter of it means none, as `void` does.
      {"typedef void V; int f(V x) { return 0; } int g(int a, V); int h(V b[2]); struct W { V m; V n[2]; };",
       {"parameter 'x' has void type", "'void' must be the only parameter", "declaration of 'b' as array of voids",
        "field 'm' declared void", "declaration of 'n' as array of voids"}},
      {"typedef void V; int f(V); int f(V) { return 0; } int g(V *p); struct W { V *m; }; V *q; V k(void);", {}},
      // A member of such a typedef is a flexible array member, with its rules.
      {"typedef int R[]; struct A { int n; R m; int k; }; struct B { R m; }; union C { int n; R m; };"
       "struct D { int n; R m; };",
       {"flexible array member not at end of struct", "flexible array member in a struct with no named members",
        "flexible array member in union"}},
      {"typedef int a = 1000; typedef b = 1, c; typedef int d[] = {1, 2}; void f(void) { typedef int t = 3; }",
       {"typedef 'a' is initialized", "typedef 'b' is initialized", "typedef 'd' is initialized",
        "typedef 't' is initialized"}},
      {"enum { K = 3 }; int n; void a(long b[][K]); void c(long d[n]); void e(int k, long f[k]) {} int q(struct Q *p);"
       "int g(int h, long i[][h]); void j(long k[][1 + 2], long l[][sizeof(long)], long m[][(int)2.5]) {}",
       {}},
      {"int x; int x; int f(int a) { { int a; a = 1; } int b; { int b; } return a; }", {}},
      {"int f(void) { int b = 1; int b = 2; return b; }", {"redefinition of 'b'"}},
      // A name declared again in its scope keeps its kind and a type that
      // agrees; enumerators and bodies are given once.
      {"int x; long x; int two(int a, int b); int two(long a) { return 0; } double h(int); double h(int, ...); "
       "int *p; char *p; int a[2]; int a[3]; typedef int T; typedef char T; int v(void); long v(void);",
       {"conflicting types for 'x'", "conflicting types for 'two'", "conflicting types for 'h'",
        "conflicting types for 'p'", "conflicting types for 'a'", "conflicting types for 'T'",
        "conflicting types for 'v'"}},
      {"typedef int T; int T; int U; typedef int U; int f(void); int f; int g; int g(void); enum { A, B, A }; "
       "int B; int C; enum { C }; typedef int D; enum { D }; int e(void) { int x; enum { x }; typedef int y; int y; "
       "return 0; }",
       {"'T' redeclared as different kind of symbol", "'U' redeclared as different kind of symbol",
        "'f' redeclared as different kind of symbol", "'g' redeclared as different kind of symbol",
        "redeclaration of enumerator 'A'", "'B' redeclared as different kind of symbol",
        "'C' redeclared as different kind of symbol", "'D' redeclared as different kind of symbol",
        "'x' redeclared as different kind of symbol", "redefinition of 'y'"}},
      // An enumerator's value is an int's, given or counted on; in an enum
      // without negative values one may be an unsigned int's.
      {"enum { A = 2147483647, B = -2147483647 - 1, C = 2147483648, D = -2147483649, E = 4294967295u }; "
       "enum { F = 2147483646, G, H }; int f(void) { enum { I = 1L << 40 } i; return 0; } "
       "enum { J = 1u << 31, K, L = 0xffffffff, M = 0, N = L >> 1 }; enum { O = 0xffffffff, P };",
       {"ISO C restricts enumerator values to range of 'int'", "ISO C restricts enumerator values to range of 'int'",
        "ISO C restricts enumerator values to range of 'int'", "overflow in enumeration values",
        "ISO C restricts enumerator values to range of 'int'", "overflow in enumeration values"}},
      {"struct S { int a; }; struct S { int b; }; union U { int a; }; union U { int a; }; enum E { P }; "
       "enum E { Q }; struct O { struct I { int a; } i; }; struct I { int b; }; "
       "int f(void) { struct L { int a; } x; struct L { int a; } y; return 0; }",
       {"redefinition of 'struct S'", "redefinition of 'union U'", "redefinition of 'enum E'",
        "redefinition of 'struct I'", "redefinition of 'struct L'"}},
      // What agrees: the same type again, arrays completed, `f()` and a
      // parameter list, enums and int, qualifiers, the predefined printf in
      // another form, tags declared again without a body or in an inner scope.
      {"int x; int x; extern int a[]; int a[3]; int a[]; int f(); int f(int, char *); int f(int n, char *s) "
       "{ return n; } enum E { P }; enum E e; int e; unsigned e; const int c; int c; int g(const char *); "
       "int g(char *s); int printf(); typedef long T; typedef long T; struct S { int a; }; struct S; struct S *sp; "
       "int h(void) { struct S *q; enum E { R }; return 0; } int h(void);",
       {}},
      // The predefined printf gives way to the file's first declaration, which
      // the file's later ones must agree with.
      {"int printf(const char *fmt, ...); int printf(void) { return 0; }", {"conflicting types for 'printf'"}},
      {"long printf(int); long printf(int n) { return n; } long g(void) { return printf(3); }", {}},
      // An empty list agrees with a list only when a call through it would
      // pass the same values: no "..." and no parameter that the promotions
      // change; int, long, double, pointers and enums agree.
      {"enum E { P }; int a(); int a(char c); int b(short s); int b(); int c(); int c(float f) { return 0; } "
       "int d(); int d(_Bool x, unsigned char y); int e(void); int e(int n, ...); int g(); int g(int n, ...); "
       "int h(long n, ...); int h(); int k(); int k(int i, long l, double d, char *s, enum E e, int v[2]); "
       "int m(void); int m();",
       {"conflicting types for 'a'", "conflicting types for 'b'", "conflicting types for 'c'",
        "conflicting types for 'd'", "conflicting types for 'e'", "conflicting types for 'g'",
        "conflicting types for 'h'"}},
      // Pointers and floating values do not convert into each other, by
      // cast, assignment, initialization, argument or return.
      {"int take(int *p, double d); double back(int *p) { return p; } "
       "int *give(double d) { int x = 0; int *p = 1.5; double e = &x; p = 2.0; e = p; take(3.0, p); "
       "(void)(int *)d; (void)(double)p; (void)(long)p; (void)(double)(long)p; p = (int *)(long)d; take(p, *p); "
       "return (int *)0; }",
       {"incompatible types in return", "incompatible types in initialization", "incompatible types in initialization",
        "incompatible types in assignment", "incompatible types in assignment",
        "incompatible type for argument 1 of function 'take'", "incompatible type for argument 2 of function 'take'",
        "cannot convert to a pointer type", "pointer value used where a floating-point was expected"}},
      // A struct or union is no scalar to return; a pointer to one may be.
      {"struct S { int a; }; union U { long l; }; int f(struct S *p) { return *p; } "
       "long g(void) { union U u; u.l = 1; return u; } double h(struct S s2[2]) { return s2[1]; } "
       "struct S *k(struct S *p) { return p; } int m(struct S *p) { return p->a; }",
       {"incompatible types in return", "incompatible types in return", "incompatible types in return"}},
      // Void is no element type.
      {"void g[3]; extern void h[]; int f(void) { void v[4]; void *w[2]; void x[2][2]; return 0; }",
       {"declaration of 'g' as array of voids", "declaration of 'h' as array of voids",
        "declaration of 'v' as array of voids", "declaration of 'x' as array of voids"}},
      // A struct is assigned from its own type only: another tag, or a tagged
      // and an untagged one, differ; one untagged type through its typedef agrees.
      {"struct P { int x; }; struct Q { int x; }; typedef struct { int w; } Size; struct { int w; } loose; "
       "int f(void) { struct P p; struct Q q; Size s, t; union { int x; } u; p.x = 1; q = p; s = p; p = s; loose = p; "
       "s = t; p = p; u = p; return s.w; }",
       {"incompatible types in assignment", "incompatible types in assignment", "incompatible types in assignment",
        "incompatible types in assignment", "incompatible types in assignment"}},
      // Untagged bodies agree when their members do: one declaration's
      // always, another's of other members never.
      {"struct { int a; } x, y; struct { long b; long c; } z; struct { int a; } same; union { char c[8]; } w; "
       "union { int a; } v; struct { struct { char c; } in; } n1, n2; struct { struct { int c; } in; } n3; "
       "extern struct { long a; } x; void f(void) { y = x; z = x; same = x; x = z; v = w; n1 = n2; n1 = n3; }",
       {"conflicting types for 'x'", "incompatible types in assignment", "incompatible types in assignment",
        "incompatible types in assignment", "incompatible types in assignment"}},
      // A register variable has no address; a name hiding it may.
      {"int f(void) { register int x = 1; register long z = 3; int *p = &x; { int x = 2; p = &x; } return *p + (int)z; }",
       {"address of register variable 'x' requested"}},
      {"int f(void) { register int v[3]; int w[2]; register int *p = w; v[0] = 1; 1[v] = 2; w[1] = p[0]; return v[2]; }",
       {"address of register variable 'v' requested", "address of register variable 'v' requested",
        "address of register variable 'v' requested"}},
      // Nor is a register array turned into its address as a value; sizeof
      // takes it as it is.
      {"int g(int *q); int f(void) { register int v[3]; int *p; p = v; g(v); p = v + 1; if (v) return *v; "
       "return (int)sizeof v + (int)sizeof(v); }",
       {"address of register variable 'v' requested", "address of register variable 'v' requested",
        "address of register variable 'v' requested", "address of register variable 'v' requested",
        "address of register variable 'v' requested"}},
      // The operand of sizeof is not lowered: its calls are checked as the
      // lowering checks the others.
      {"struct S { int a; }; int take(int x); int f(void) { struct S s; int x = 1; s.a = 1; "
       "return sizeof take(s) + sizeof \"x\"(1) + sizeof x(2) + sizeof take(take(x)) + sizeof(take); }",
       {"passing a struct or union by value is not supported", "called object is not a function",
        "called object is not a function", "invalid application of 'sizeof' to a function type"}},
      // A for loop's first clause declares its own automatic objects only.
      {"int f(void) { int s = 0; for (static int i = 0, j = 1; i < 3; i++) s += i; for (extern int e; s;) ; "
       "for (typedef int T; s;) ; for (struct S { int a; } v; s;) ; for (enum E { A } w = A; s;) ; "
       "for (register int r = 0, *p = &s; r < 2; r++) s += *p; for (struct { int b; } u; s;) ; "
       "for (auto int k = 0; k < 1; k++) ; return s; }",
       {"declaration of static variable 'i' in 'for' loop initial declaration",
        "declaration of static variable 'j' in 'for' loop initial declaration",
        "declaration of 'extern' variable 'e' in 'for' loop initial declaration",
        "declaration of non-variable 'T' in 'for' loop initial declaration",
        "'struct S' declared in 'for' loop initial declaration",
        "declaration of non-variable 'A' in 'for' loop initial declaration", "'enum E' declared in 'for' loop initial declaration"}},
      // The members of a const struct are read-only, as its elements are
      // in a const array (a tagged struct's qualifiers are dropped where
      // its tag is resolved).
      {"typedef const struct { int v; int w[2]; } CT; struct I { int v; }; "
       "int f(void) { const struct { int x; struct I in; } s = {1, {2}}; CT t = {1, {2, 3}}; struct I m; "
       "s.x = 2; s.in.v = 3; t.v++; t.w[1] = 4; m.v = 5; return s.x + t.v + m.v; }",
       {"assignment of member 'x' in read-only object", "assignment of member 'v' in read-only object",
        "increment of member 'v' in read-only object", "assignment of read-only location"}},
      // A switch takes an integer (char, enum, _Bool and typedefs of them too).
      {"typedef short S; enum E { A }; int f(double d, int *p, int a[2], char c, enum E e, S s, _Bool b) {"
       " switch (d) { case 1: return 0; } switch (p) { case 0: return 1; } switch (a) { default: break; }"
       " switch (c) { case 1: break; } switch (e) { case A: break; } switch (s + 1UL) { case 2: break; }"
       " switch (b) { case 1: break; } switch ((void)0) { default: break; } return 2; }",
       {"switch quantity not an integer", "switch quantity not an integer", "switch quantity not an integer",
        "switch quantity not an integer"}},
      // A string fills a char array alone (in braces or not).
      {"char s[] = {\"x\", \"y\"}; char t[4] = {\"ab\"}; char u[2][3] = {\"ab\", \"cd\"}; char v[] = {'a', 'b'}; "
       "int f(void) { char w[8] = {\"ab\", 'c'}; char x[] = \"q\"; return w[0] + x[0]; }",
       {"excess elements in char array initializer", "excess elements in char array initializer"}},
      // An enum is defined before it is named; its tag lives in its scope.
      {"enum E x; enum F *p; int f(enum G g); int h(int, enum H); int k(void) { { enum I { A }; } enum I i; "
       "return (enum J)1; } enum K { B }; enum K y; int m(enum K *q, struct T { enum K k; } *t);",
       {"incomplete type 'enum E' (undefined or forward-declared)",
        "incomplete type 'enum F' (undefined or forward-declared)",
        "incomplete type 'enum G' (undefined or forward-declared)",
        "incomplete type 'enum H' (undefined or forward-declared)",
        "incomplete type 'enum I' (undefined or forward-declared)",
        "incomplete type 'enum J' (undefined or forward-declared)"}},
      // A typedef name lives as long as its block; a variable may hide it
      // inside one, an outer typedef serves after it.
      {"void f(void) { typedef long T; T a = 1; } T y; int h(int a, T *b); int g(void) { { typedef char C; } "
       "struct Q { C *p; } q; return (int)sizeof(T) + (int)(long)(C *)0 + (int)sizeof q; }",
       {"unknown type name 'T'", "unknown type name 'T'", "unknown type name 'C'", "unknown type name 'T'",
        "unknown type name 'C'"}},
      {"typedef int T; int f(void) { { typedef long T; T a = 1; } { int T = 2; } T b = 3; return (int)sizeof(T) + b; }",
       {}},
      // Past its block it does not name the type of an object of its name:
      // `(n) - 1` is no cast there.
      {"int n = 5; void f(void) { typedef long n; n x = 1; } int g(void) { return (n) - 1; }",
       {"unknown type name 'n'"}},
      // Pointers subtracted point to one type.
      {"typedef int I; int f(int *p, long *q, int a[3], I *r, char *s) { return (p - q) + (p - a) + (a - p) + (r - p) + "
       "(s - \"abc\") + (a - s) + (q - 1); }",
       {"invalid operands to binary -", "invalid operands to binary -"}},
      {"typedef double D; int f(float x, int *p, D d, int c) { return (x == p) + (p != d) + (d < p) + (p == 0) + "
       "(p < p) + (x < 1) + (p && d) + !(c ? p : d) + !(c ? d : p) + !(c ? p : 0) + (int)(c ? d : 1); }",
       {"invalid operands to binary ==", "invalid operands to binary !=", "invalid operands to binary <",
        "type mismatch in conditional expression", "type mismatch in conditional expression"}},
      // A struct or union arm takes an arm of its own type (a typedef of it
      // too), or a void one.
      {"struct S { long a; }; struct T { long a; }; typedef struct S TS; union U { int i; };"
       "int f(int c, struct S *s, struct T *t, TS *ts, union U *u) { struct S r; union U w;"
       " r = c ? *s : \"s\"; r = c ? *s : 5; r = c ? *s : *t; w = c ? 1.5 : *u;"
       " r = c ? *s : *ts; r = c ? *ts : *s; w = c ? *u : *u; c ? *s : (void)0; return 0; }",
       {"type mismatch in conditional expression", "type mismatch in conditional expression",
        "type mismatch in conditional expression", "type mismatch in conditional expression"}},
      // A const object is not assigned, stepped or compound-assigned, through
      // whatever expression names it; a pointer to const may itself change.
      {"typedef const int CI; struct S { const int a; int b; }; const int g = 5; "
       "int f(const int *p, const char *s, struct S *ps, const int arr[2], CI t) { int x = 0; const int y = 1; "
       "struct S v = {1, 2}; g = 1; y++; --y; *p = 2; p[1] = 3; ps->a = 4; v.a += 1; arr[0] = 5; t = 6; *s = 'a'; "
       "p = &x; s = \"ok\"; ps->b = 7; v.b++; arr = 0; *(int *)p = 8; return x + *p + y + g + t; }",
       {"assignment of read-only variable 'g'", "increment of read-only variable 'y'",
        "decrement of read-only variable 'y'", "assignment of read-only location", "assignment of read-only location",
        "assignment of read-only member 'a'", "assignment of read-only member 'a'", "assignment of read-only location",
        "assignment of read-only variable 't'", "assignment of read-only location"}},
      // The first file-scope declaration fixes the linkage: `static` may not
      // follow a declaration without it, and an object without `static` or
      // `extern` may not follow a `static` one; functions keep theirs.
      {"static int a; int a; int b; static int b; int f(void); static int f(void) { return 0; } "
       "static int c; extern int c; static int c; static int g(void); int g(void) { return c; } extern int d; int d; "
       "static int h(void); extern int h(void);",
       {"non-static declaration of 'a' follows static declaration",
        "static declaration of 'b' follows non-static declaration",
        "static declaration of 'f' follows non-static declaration"}},
      // An extern declaration in a block names the file's object, never the
      // block's own or a parameter; an inner block's may.
      {"int s = 100; int f(void) { static int a = 1; extern int a; int b = 2; extern int b; int c; { extern int c; } "
       "extern int d; extern int d; int s = 1; { extern int s; return s + a + b + c + d; } } "
       "int g(int p, int q) { extern int p; { extern int q; return p + q; } }",
       {"extern declaration of 'a' follows declaration with no linkage",
        "extern declaration of 'b' follows declaration with no linkage",
        "extern declaration of 'p' follows declaration with no linkage"}},
      // A function declared in a block is extern, never static.
      {"static int s(void); void f(void) { static int s(void); register int r(void); auto int a(void); "
       "extern int e(void); int i(void); static int y, z(void); static int *p; }",
       {"invalid storage class for function 's'", "invalid storage class for function 'r'",
        "invalid storage class for function 'a'", "invalid storage class for function 'z'"}},
      // A block's extern object or function declaration names the file's
      // one, hidden or not, or what other blocks' name: the types agree.
      {"int x; int f(int); static int s; typedef int T; enum { E }; "
       "void a(void) { extern long x; long f(int); extern int s; extern long T; extern long E; } "
       "void b(void) { int x; { extern long x; } extern int y; int g(char *); int x2(void); } "
       "void c(void) { extern long y; int g(char *); extern int z; int w(void); } "
       "long y; static int z; int g(char *p) { return 0; } int w;",
       {"conflicting types for 'x'", "conflicting types for 'f'", "conflicting types for 'x'",
        "conflicting types for 'y'", "conflicting types for 'y'", "static declaration of 'z' follows non-static declaration",
        "'w' redeclared as different kind of symbol"}},
      // A return gives a value exactly when the function returns one; a
      // void function may return a void call.
      {"void v(void) { return 1; } void w(void) { return v(); } int i(void) { return; } "
       "void x(void) { return; } int extern_init(void) { extern int q = 3; return q; }",
       {"'return' with a value, in function returning void", "'return' with no value, in function returning non-void",
        "'q' has both 'extern' and initializer"}},
      // Structs and unions are passed by address only.
      {"struct s { int x; }; typedef union { int i; } U; int f(struct s a, struct s *p, U u, U *q, struct s m[2]) "
       "{ return 0; }",
       {"passing a struct or union by value is not supported", "passing a struct or union by value is not supported"}},
      {"enum { RED, GREEN }; int f(void) { return RED + GREEN; }", {}},
      {"typedef struct { int x; } Pt; struct L { Pt *p; }; int f(struct L *l) { return l->p->x + l->p->y; }",
       {"no member named 'y' in struct/union"}},
      {"int f(double d, int i) { i % d; d << 1; i >> d; d & i; i | d; d ^ 1; ~d; i %= d; d <<= 2; d += 1; "
       "return 0; }",
       {"invalid operands to binary %", "invalid operands to binary <<", "invalid operands to binary >>",
        "invalid operands to binary &", "invalid operands to binary |", "invalid operands to binary ^",
        "invalid operand to unary ~", "invalid operands to binary %", "invalid operands to binary <<"}},
      // A bit-field width must fit its type (through typedefs) and the 32-bit
      // units bit-fields are packed in, wherever the body is written.
      {"typedef unsigned U; typedef double D; enum E { A }; struct B { int a : 32; unsigned : 0; _Bool t : 1; "
       "char c : 8; short s : 16; long l : 32; U u : 32; enum E e : 32; int w : 257; int v : 288; int z : 256; "
       "int : 33; _Bool t2 : 2; char c2 : 9; long l2 : 33; long l3 : 65; U u2 : 33; D d : 3; int *p : 1; };",
       {"width of bit-field 'w' (257 bits) exceeds the width of its type (32 bits)",
        "width of bit-field 'v' (288 bits) exceeds the width of its type (32 bits)",
        "width of bit-field 'z' (256 bits) exceeds the width of its type (32 bits)",
        "width of anonymous bit-field (33 bits) exceeds the width of its type (32 bits)",
        "width of bit-field 't2' (2 bits) exceeds the width of its type (1 bit)",
        "width of bit-field 'c2' (9 bits) exceeds the width of its type (8 bits)",
        "bit-fields wider than 32 bits are not supported",
        "width of bit-field 'l3' (65 bits) exceeds the width of its type (64 bits)",
        "width of bit-field 'u2' (33 bits) exceeds the width of its type (32 bits)",
        "bit-field 'd' has non-integral type", "bit-field 'p' has non-integral type"}},
      {"struct O { struct { int in : 40; } i; }; int f(struct P { short s : 17; } *p) "
       "{ return sizeof(struct { char c : 9; }) + (int)(long)(union { int u : 33; } *)0; }",
       {"width of bit-field 'in' (40 bits) exceeds the width of its type (32 bits)",
        "width of bit-field 's' (17 bits) exceeds the width of its type (16 bits)",
        "width of bit-field 'c' (9 bits) exceeds the width of its type (8 bits)",
        "width of bit-field 'u' (33 bits) exceeds the width of its type (32 bits)"}},
  };
  for (const auto& c : cases) {
    auto checked = check(c.src);
    EXPECT_EQ(checked.messages(), c.messages) << c.src;
    EXPECT_EQ(checked.diag.error_count, c.messages.size()) << c.src;
  }
}

TEST(CheckerDiagnostics, SpansPointAtTheExpression) {
  const std::string src = "struct s { int x; }; int f(struct s *p) { return p->zz + y; }";
  auto c = check(src);
  ASSERT_EQ(c.diag.diagnostics.size(), 2u);
  auto text = [&](size_t i) {
    const auto& sp = *c.diag.diagnostics[i].span;
    return src.substr(sp.start, sp.end - sp.start);
  };
  EXPECT_EQ(text(0), "p->zz");
  EXPECT_EQ(text(1), "y");
  auto inc = check("struct node *p;");
  ASSERT_FALSE(inc.diag.diagnostics.empty());
  EXPECT_FALSE(inc.diag.diagnostics[0].span->has_location());
}

}  // namespace
