/*
 * Parses short C sources and checks the tree, the source spans, the diagnostics, the nesting
 * limit, the hints given to the heap and how time grows with length. Each test hands its text to
 * parse(), which returns the translation unit with the diagnostics already turned into "line:col:
 * message" strings. Expressions are then compared through sx(), a compact prefix text, while small
 * accessors reach into declarations and function bodies. Most tests are tables, so a new case is
 * usually one more row. Columns and offsets in the expectations are counted by hand from the
 * source strings, and move when those strings are edited.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ast/ast.h"
#include "common/heap.h"
#include "common/source.h"
#include "parser/parser.h"

namespace {

using namespace ast;
using K = expr::ExprKind;

// What a test needs from one run: the tree, and the diagnostics in the order they were emitted.
struct Parsed {
  TranslationUnit unit;
  std::vector<std::string> errors;  // "line:col: message"
};

// The source map and the emitter die when this returns, while the tests go on reading the unit, so
// the tree must not point into either of them.
Parsed parse(const std::string& text) {
  common::source::SourceMap map;
  const auto id = map.add_file("t.c", text);
  common::diagnostic::DiagnosticEmitter diag;
  auto r = parser::parse(map.get_file(id)->content, id, diag);
  // Holds for malformed sources too: syntax errors come through the emitter, and the result still
  // carries a unit with whatever was recovered.
  EXPECT_TRUE(r.ok());
  Parsed p{std::move(r).value(), {}};
  // Each diagnostic must count as an error, so an empty errors list below also means that nothing
  // milder was reported.
  EXPECT_EQ(diag.error_count, diag.diagnostics.size());
  const auto& starts = map.get_file(id)->line_starts();
  for (const auto& d : diag.diagnostics) {
    size_t line = std::upper_bound(starts.begin(), starts.end(), d.span->start) - starts.begin();
    p.errors.push_back(std::to_string(line) + ":" + std::to_string(d.span->start - starts[line - 1] + 1) + ": " +
                       d.message);
  }
  return p;
}

// Compact prefix form of an expression: (Add a (Mul b c)).
std::string sx(const expr::Expr& e) {
  // The kinds are tried in turn and each branch recurses into its children. Parentheses leave no
  // mark in the output, so grouping shows only through the nesting of the prefix form.
  if (auto* x = e.kind.as<K::IntLiteral>()) return std::to_string(x->value);
  if (auto* x = e.kind.as<K::Ident>()) return x->name.str();
  if (auto* x = e.kind.as<K::StringLiteral>()) return "\"" + x->value + "\"";
  if (auto* x = e.kind.as<K::Binary>()) return "(" + expr::debug(x->op) + " " + sx(*x->left) + " " + sx(*x->right) + ")";
  if (auto* x = e.kind.as<K::Unary>()) return "(" + expr::debug(x->op) + " " + sx(*x->operand) + ")";
  // The operator is absent for plain assignment and present for compound ones: x = 2 prints as
  // (Assign x 2), and x <<= 2 as (AssignShl x 2).
  if (auto* x = e.kind.as<K::Assign>())
    return "(Assign" + (x->op ? expr::debug(*x->op) : std::string()) + " " + sx(*x->target) + " " + sx(*x->value) + ")";
  if (auto* x = e.kind.as<K::Conditional>())
    return "(? " + sx(*x->condition) + " " + sx(*x->then_expr) + " " + sx(*x->else_expr) + ")";
  if (auto* x = e.kind.as<K::Comma>()) {
    std::string s = "(Comma";
    for (const auto& a : x->exprs) s += " " + sx(a);
    return s + ")";
  }
  if (auto* x = e.kind.as<K::Call>()) {
    std::string s = "(Call " + sx(*x->callee);
    for (const auto& a : x->args) s += " " + sx(a);
    return s + ")";
  }
  if (auto* x = e.kind.as<K::Index>()) return "(Index " + sx(*x->array) + " " + sx(*x->index) + ")";
  if (auto* x = e.kind.as<K::Member>()) return "(. " + sx(*x->object) + " " + x->field + ")";
  if (auto* x = e.kind.as<K::PtrMember>()) return "(-> " + sx(*x->object) + " " + x->field + ")";
  if (auto* x = e.kind.as<K::PostIncrement>()) return "(Post++ " + sx(*x->operand) + ")";
  if (auto* x = e.kind.as<K::PostDecrement>()) return "(Post-- " + sx(*x->operand) + ")";
  if (auto* x = e.kind.as<K::PreIncrement>()) return "(Pre++ " + sx(*x->operand) + ")";
  if (auto* x = e.kind.as<K::PreDecrement>()) return "(Pre-- " + sx(*x->operand) + ")";
  // Only the kind of the type is printed, so qualifiers on the outermost type do not show, while
  // those on a pointee do.
  if (auto* x = e.kind.as<K::Cast>()) return "(Cast " + types::debug(x->ty->kind) + " " + sx(*x->expr) + ")";
  if (auto* x = e.kind.as<K::SizeofExpr>()) return "(SizeofExpr " + sx(*x->operand) + ")";
  if (auto* x = e.kind.as<K::SizeofType>()) return "(SizeofType " + types::debug(x->ty->kind) + ")";
  // Kinds without a branch above fall back to the library's own debug text.
  return expr::debug(e.kind);
}

// Items of the body of the i-th top-level declaration, which must be a function definition, or
// std::get throws. The reference points into the unit, so the caller has to keep its Parsed alive.
const stmt::BlockItems& body_items(const TranslationUnit& u, size_t i = 0) {
  return std::get<decl::FunctionDef>(u.decls.at(i)).body->kind.as<stmt::StmtKind::Compound>()->items;
}

// Needs a first item that is a statement; a body that opens with a declaration makes std::get
// throw.
const stmt::Stmt& first_stmt(const TranslationUnit& u) { return std::get<stmt::Stmt>(body_items(u).at(0)); }

// The index counts all top-level declarations, so a leading typedef in a source moves the ones
// after it up by one.
const decl::Declaration& decl_at(const TranslationUnit& u, size_t i) { return std::get<decl::Declaration>(u.decls.at(i)); }

}  // namespace

TEST(ParserExpr, ShapesAndPrecedence) {
  struct Case {
    const char* src;
    const char* shape;
  };
  // Some rows are accepted here although they are not valid C, such as 1 = 2 or a conditional as
  // the target of an assignment: the parser builds the shape and does not judge whether the target
  // can be assigned. sizeof x + 1 takes only x as its operand, and "- -x" needs its space because
  // "--x" is one token.
  const Case cases[] = {
      {"a = b = c", "(Assign a (Assign b c))"},
      {"a - b - c", "(Sub (Sub a b) c)"},
      {"a + b * c", "(Add a (Mul b c))"},
      {"a ? b : c ? d : e", "(? a b (? c d e))"},
      {"a ? b, c : d", "(? a (Comma b c) d)"},
      {"a, b = c", "(Comma a (Assign b c))"},
      {"a ? b : c = d", "(Assign (? a b c) d)"},
      {"1 = 2", "(Assign 1 2)"},
      {"x <<= 2", "(AssignShl x 2)"},
      {"a & b == c", "(BitAnd a (Eq b c))"},
      {"a < b < c", "(Lt (Lt a b) c)"},
      {"a || b && c | d ^ e & f", "(LogicalOr a (LogicalAnd b (BitOr c (BitXor d (BitAnd e f)))))"},
      {"a << 1 + 2 >= b % 3 != c", "(Ne (Ge (Shl a (Add 1 2)) (Mod b 3)) c)"},
      {"- -x", "(Neg (Neg x))"},
      {"--x", "(Pre-- x)"},
      {"!~*&x", "(Not (BitNot (Deref (AddrOf x))))"},
      {"sizeof x + 1", "(Add (SizeofExpr x) 1)"},
      {"sizeof(int) * 2", "(Mul (SizeofType Int(Int, Signed)) 2)"},
      {"sizeof (x)", "(SizeofExpr x)"},
      {"(int)(char)x", "(Cast Int(Int, Signed) (Cast Int(Char, Signed) x))"},
      {"(_Bool)x", "(Cast Int(Bool, Signed) x)"},
      {"(x)", "x"},
      {"f()", "(Call f)"},
      {"f(a, b)", "(Call f a b)"},
      {"a[i, j]", "(Index a (Comma i j))"},
      {"p->x.y++", "(Post++ (. (-> p x) y))"},
      {"x--", "(Post-- x)"},
      {"f(a)(b)[2]", "(Index (Call (Call f a) b) 2)"},
      // Member names alike in length and end characters, and calls within
      // the arguments of a call.
      {"s.abc + s.axc + s.abc", "(Add (Add (. s abc) (. s axc)) (. s abc))"},
      {"f(g(a, h()), b, g(c))", "(Call f (Call g a (Call h)) b (Call g c))"},
  };
  for (const auto& c : cases) {
    // An expression is not a source of its own, so it is wrapped in a function where it becomes
    // the first statement.
    auto p = parse(std::string("void f(void) { ") + c.src + "; }");
    // The streamed part is evaluated only when the assertion fails, so at(0) is not reached with
    // an empty list.
    ASSERT_TRUE(p.errors.empty()) << c.src << ": " << p.errors.at(0);
    const auto& s = first_stmt(p.unit);
    EXPECT_EQ(sx(s.kind.as<stmt::StmtKind::Expr>()->expr), c.shape) << c.src;
  }
}

TEST(ParserExpr, TypedefNamesDecideCasts) {
  // (T)x is a cast because T was declared by the typedef. U was not, so (U) is a parenthesized
  // expression that ends the statement, and the x after it, at column 53, is where a semicolon was
  // due.
  auto p = parse("typedef int T; void f(void) { (T)x; sizeof(T *); (U)x; }");
  ASSERT_EQ(p.errors, std::vector<std::string>{"1:53: Parser error: expected Semicolon, found Ident(\"x\")"});
  // Index 1, since the typedef is declaration 0.
  const auto& items = body_items(p.unit, 1);
  EXPECT_EQ(sx(std::get<stmt::Stmt>(items[0]).kind.as<stmt::StmtKind::Expr>()->expr), "(Cast TypedefName(\"T\") x)");
  EXPECT_EQ(sx(std::get<stmt::Stmt>(items[1]).kind.as<stmt::StmtKind::Expr>()->expr),
            "(SizeofType Pointer(Type { kind: TypedefName(\"T\"), qualifiers: TypeQualifiers { is_const: false, "
            "is_volatile: false, is_restrict: false } }))");
}

// The expression statements of a body, nested blocks and loop bodies
// included, in order.
void expr_stmts(const stmt::Stmt& s, std::vector<std::string>& out) {
  // Descends only into blocks and for bodies, the two forms its caller uses; statements under if,
  // while or switch are not collected, and neither are declarations.
  if (auto* e = s.kind.as<stmt::StmtKind::Expr>()) out.push_back(sx(e->expr));
  if (auto* c = s.kind.as<stmt::StmtKind::Compound>())
    for (const auto& item : c->items)
      if (auto* inner = std::get_if<stmt::Stmt>(&item)) expr_stmts(*inner, out);
  if (auto* f = s.kind.as<stmt::StmtKind::For>()) expr_stmts(*f->body, out);
}

TEST(ParserExpr, ObjectsHideTypedefNames) {
  // A parameter, object or enumerator hides a typedef name of its spelling
  // from the end of its declarator to the end of its block, where `(T) - 1`
  // is a subtraction, as C has it; a typedef of an inner block names the
  // type again there.
  auto p = parse(
      "typedef int T; void f(int T) { (T) - 1; { typedef long T; (T) - 1; } (T) - 1; }\n"
      "void g(void) { T T = (T) + 1; (T) * 2; { enum { T = 3 }; (T) & 1; } (T) - 1; }\n"
      "void h(void) { for (int T = 0;;) (T) - 1; (T) - 1; { int x, T; (T) - 1; } (T) - 1; }");
  ASSERT_TRUE(p.errors.empty()) << p.errors.at(0);
  std::vector<std::string> got;
  // Declaration 0 is the typedef, so f, g and h are 1 to 3, and their statements are joined into
  // one list.
  for (size_t i = 1; i < 4; ++i) expr_stmts(*std::get<decl::FunctionDef>(p.unit.decls.at(i)).body, got);
  // The text stops short of the closing parenthesis, so each use adds the operand and then closes
  // both levels.
  const std::string cast = "(Cast TypedefName(\"T\") ";
  // Reading h: the loop's T is an object, giving a subtraction; it ends with the loop, so the next
  // statement is a cast. The inner block declares an object T again, and after that block the name
  // is once more a type.
  EXPECT_EQ(got, (std::vector<std::string>{
                     "(Sub T 1)", cast + "(Neg 1))", "(Sub T 1)",                      // f
                     "(Mul T 2)", "(BitAnd T 1)", "(Sub T 1)",                         // g
                     "(Sub T 1)", cast + "(Neg 1))", "(Sub T 1)", cast + "(Neg 1))"}));  // h
  // The initializer of `T T` sees the object.
  const auto& g_decl = std::get<decl::Declaration>(body_items(p.unit, 2).at(0));
  // Here (T) + 1 is an addition and not a cast of +1, because the name is hidden as soon as its
  // declarator ends.
  EXPECT_EQ(sx(*g_decl.init_declarators.at(0).init->as<expr::InitializerValue::Expr>()->expr), "(Add T 1)");
}

TEST(ParserExpr, Spans) {
  // Offsets inside "void f(void) { " + src + "; }", which starts at 15.
  struct Case {
    const char* src;
    uint32_t start, end;
  };
  // Ends are exclusive: a + b * c has 9 characters and runs from 15 to 24. Parentheses belong to
  // the span even though they leave no node, so ((x)) covers all 5 characters.
  const Case cases[] = {
      {"a + b * c", 15, 24}, {"(x)", 15, 18}, {"((x))", 15, 20}, {"f(a)", 15, 19},
      {"(int)x", 15, 21},    {"p->q", 15, 19}, {"x++", 15, 18},   {"sizeof(int)", 15, 26},
  };
  for (const auto& c : cases) {
    auto p = parse(std::string("void f(void) { ") + c.src + "; }");
    const auto& e = first_stmt(p.unit).kind.as<stmt::StmtKind::Expr>()->expr;
    EXPECT_EQ(e.span.start, c.start) << c.src;
    EXPECT_EQ(e.span.end, c.end) << c.src;
  }
}

TEST(ParserDecl, DeclaratorSteps) {
  // In steps, P is a pointer with its qualifiers as (c) and (v), A an array with its size
  // expression, and F a function with its parameter count, followed by dots when variadic.
  struct Case {
    const char* src;
    const char* name;
    const char* steps;
  };
  // Steps are listed in the order they apply to the base type: int *a[3] gives P and then A(3), an
  // array of pointers. Parentheses that merely group add no step, a repeated const counts once,
  // and f() and f(void) both come out with 0 parameters.
  const Case cases[] = {
      {"int x;", "x", ""},
      {"int *const *volatile p;", "p", "P(c) P(v)"},
      {"int * const const p;", "p", "P(c)"},
      {"int a[];", "a", "A()"},
      {"int a[n + 1];", "a", "A((Add n 1))"},
      {"int a[2][3];", "a", "A(2) A(3)"},
      {"int *a[3];", "a", "P A(3)"},
      {"int *f(int);", "f", "P F(1)"},
      {"int f();", "f", "F(0)"},
      {"int f(void);", "f", "F(0)"},
      {"int f(int, ...);", "f", "F(1...)"},
      {"int f(...);", "f", "F(0...)"},
      {"int (x);", "x", ""},
      {"int *(p);", "p", "P"},
      {"int **(*p);", "p", "P P P"},
      {"int *(a[2]);", "a", "P A(2)"},
  };
  for (const auto& c : cases) {
    auto p = parse(c.src);
    ASSERT_TRUE(p.errors.empty()) << c.src << ": " << p.errors.at(0);
    const auto& d = decl_at(p.unit, 0).init_declarators.at(0).declarator;
    std::string steps;
    for (const auto& s : d.derived) {
      if (!steps.empty()) steps += " ";
      if (auto* ptr = s.as<decl::DerivedDeclarator::Pointer>()) {
        steps += "P";
        if (ptr->qualifiers.is_const) steps += "(c)";
        if (ptr->qualifiers.is_volatile) steps += "(v)";
      } else if (auto* a = s.as<decl::DerivedDeclarator::Array>()) {
        // The size is kept as an expression rather than a number, so n + 1 can be shown, and a
        // missing size prints as A().
        steps += "A(" + (a->size ? sx(*a->size) : std::string()) + ")";
      } else {
        // A step that is neither a pointer nor an array is taken to be a function and dereferenced
        // unchecked, so a further kind of step would need its own branch first.
        auto* f = s.as<decl::DerivedDeclarator::Function>();
        steps += "F(" + std::to_string(f->params.size()) + (f->is_variadic ? "..." : "") + ")";
      }
    }
    EXPECT_EQ(d.name.value_or(""), c.name) << c.src;
    EXPECT_EQ(steps, c.steps) << c.src;
  }
}

TEST(ParserDecl, Parameters) {
  auto p = parse("int f(int a, char *, register int r, void *q);");
  ASSERT_TRUE(p.errors.empty());
  const auto& f = *decl_at(p.unit, 0).init_declarators[0].declarator.derived[0].as<decl::DerivedDeclarator::Function>();
  // Fatal on mismatch, because the lines below index the list.
  ASSERT_EQ(f.params.size(), 4u);
  EXPECT_EQ(*f.params[0].declarator->name, "a");
  // A parameter without a name still has a declarator, which carries its pointer step.
  EXPECT_FALSE(f.params[1].declarator->name.has_value());
  EXPECT_EQ(f.params[1].declarator->derived.size(), 1u);
  EXPECT_EQ(types::debug(f.params[2].ty.kind), "Int(Int, Signed)");
  // ty holds only the base type; the star of void *q is a step in the declarator, as in other
  // declarations.
  EXPECT_EQ(types::debug(f.params[3].ty.kind), "Void");
  // Span: first token to the token after the parameter.
  EXPECT_EQ(f.params[0].span.start, 6u);
  // Offset 11 is the comma, so an end of 12 takes it in.
  EXPECT_EQ(f.params[0].span.end, 12u);
}

// A declarator without a name takes no initializer and has no neighbours,
// a parameter list has no empty places and no untyped parameter beside
// typed ones, "..." is three dots and one storage class is the most: each
// of these declared nothing, or an int, and went on.
TEST(ParserDecl, NothingDeclaredWhereANameOrTypeIsDue) {
  // The error text is matched against the end of the first message, so a row may leave out the
  // position where it adds nothing.
  struct Case { const char* src; const char* error; };
  // The position tells when the parser can know. In f(double a, g, double h) the bare g is
  // reported at once, at column 17. In f(g, double h) a list that starts with bare names is still
  // acceptable, so the report waits for double at column 10.
  const Case cases[] = {
      {"int = 5;", "Parser error: expected a declared name, found Eq"},
      {"int a, , b;", "Parser error: expected a declared name, found Comma"},
      {"int *, p;", "Parser error: expected a declared name, found Comma"},
      {"void f(void) { for (double = 0; ; ) ; }", "Parser error: expected a declared name, found Eq"},
      {"int f(int, , char);", "Parser error: expected a parameter, found Comma"},
      {"int f(int x,);", "Parser error: expected a parameter, found RParen"},
      {"int f(, int x);", "Parser error: expected a parameter, found Comma"},
      {"int t[] = {1, 2}, ;", "Parser error: expected a declared name, found Semicolon"},
      {"int *;", "1:6: Parser error: expected a declared name, found Semicolon"},
      {"void f(void) { char (); }", "1:22: Parser error: expected a declared name, found RParen"},
      {"int *();", "1:7: Parser error: expected a declared name, found RParen"},
      {"int g(int ());", "1:12: Parser error: expected a declared name, found RParen"},
      {"double root(static);", "1:19: Parser error: storage class specified for unnamed parameter"},
      {"int f(int a, extern int b) { return a + b; }", "1:26: Parser error: storage class specified for parameter 'b'"},
      {"int f(typedef int T);", "1:20: Parser error: storage class specified for parameter 'T'"},
      {"int f(auto long *p);", "1:19: Parser error: storage class specified for parameter 'p'"},
      {"int g(int f(int)) { return f(3); }", "1:17: Parser error: parameter 'f' has function type (function pointers are not supported)"},
      {"int g(char *h(long), int);", "1:20: Parser error: parameter 'h' has function type (function pointers are not supported)"},
      {"typedef int [4];", "1:16: Parser error: expected a declared name, found Semicolon"},
      {"struct S *;", "1:11: Parser error: expected a declared name, found Semicolon"},
      {"int f(double a, g, double h);", "1:17: Parser error: parameter has no type"},
      {"int f(g, double h);", "1:10: Parser error: an earlier parameter has no type"},
      {"double twice(x, ...);", "1:17: Parser error: a parameter before '...' has no type"},
      {"int p(const char *fmt, .=.);", "Parser error: expected Dot, found Eq"},
      {"static static int x;", "Parser error: multiple storage classes in declaration specifiers"},
      {"extern typedef int T;", "Parser error: multiple storage classes in declaration specifiers"},
      {"union P { i; char b[12]; };", "1:11: Parser error: expected a member type, found Ident(\"i\")"},
      {"struct T { int a; : 3; };", "1:19: Parser error: expected a member type, found Colon"},
      // A body belongs to a named function; the block is read past whole.
      {"int main(void); { return 0; }", "1:17: Parser error: expected a declared name, found LBrace"},
      {"int g; { g = 1; { } } int f(void) { return g; }", "1:8: Parser error: expected a declared name, found LBrace"},
      {"int x { return 1; }", "1:7: Parser error: expected Semicolon, found LBrace"},
      {"int *a[2] { }", "1:11: Parser error: expected Semicolon, found LBrace"},
      {"typedef int f(void) { return 4; }", "1:21: Parser error: function definition declared 'typedef'"},
      {"register int k(void) { return 1; }", "1:22: Parser error: function definition declared 'register'"},
      {"auto int h(int x) { return x; }", "1:19: Parser error: function definition declared 'auto'"},
      {"register int r = 1;", "1:19: Parser error: file-scope declaration of 'r' specifies 'register'"},
      {"auto long a, b;", "1:15: Parser error: file-scope declaration of 'a' specifies 'auto'"},
      {"struct D { int a; char [4]; int b; };", "1:27: Parser error: expected a member name, found Semicolon"},
      {"struct *p;", "1:8: Parser error: expected LBrace, found Star"},
      {"struct P { char tag; int xy[]; double w; };", "1:22: flexible array member not at end of struct"},
      {"union U { int a; char c[]; };", "1:18: flexible array member in union"},
      {"struct E { int c[]; };", "1:12: flexible array member in a struct with no named members"},
      {"struct S { int a; int f(void); int b; };", "1:30: Parser error: field 'f' declared as a function"},
      {"union U { char *name(int); };", "1:26: Parser error: field 'name' declared as a function"},
      {"struct S { int a; void v; int b; };", "1:25: Parser error: field 'v' declared void"},
      {"int n = (unsigned extern)255;", "1:25: Parser error: storage class specified in a type name"},
      {"union U { void w[2]; char c; };", "1:20: Parser error: field 'w' declared void"},
      {"struct S { static int s; };", "1:23: Parser error: storage class specified for member"},
      {"struct S { int a; typedef int T; };", "1:31: Parser error: storage class specified for member"},
      {"struct E { int : 3; char c[]; };", "1:21: flexible array member in a struct with no named members"},
      {"int f(void, int);", "1:11: Parser error: 'void' must be the only parameter"},
      {"int f(int n, void);", "1:18: Parser error: 'void' must be the only parameter"},
      {"int f(void x) { return 0; }", "1:13: Parser error: parameter 'x' has void type"},
      {"int f(void)[3];", "1:12: Parser error: 'f' declared as function returning an array"},
      {"int g(void)(int);", "1:12: Parser error: 'g' declared as function returning a function"},
      {"int a[3](void);", "1:9: Parser error: 'a' declared as array of functions"},
      {"int n = sizeof(union);", "1:21: Parser error: expected LBrace, found RParen"},
  };
  for (const auto& c : cases) {
    auto p = parse(c.src);
    ASSERT_FALSE(p.errors.empty()) << c.src;
    // Only the first message is compared; what recovery reports after it is left open, save for
    // the rows singled out below.
    EXPECT_TRUE(p.errors[0].ends_with(c.error)) << c.src << ": " << p.errors[0];
    // Rows ending in LBrace must give just one error. A stray block has to be skipped to its
    // matching brace, or its contents would be reported as declarations of their own.
    if (std::string_view(c.error).ends_with("LBrace")) {
      EXPECT_EQ(p.errors.size(), 1u) << c.src;
    }
  }
  // Near neighbours of the rejected rows that must still parse, such as a list made up wholly of
  // untyped names, an unnamed zero-width bit-field, or void used behind a star.
  for (const char* ok : {"int;", "struct S { int a; };", "int f(int, char *, ...);", "int g(void);", "int h();",
                         "int k(x, y) { return x + y; }", "int a = 1, *b, c[2] = {1, 2};",
                         "int m(register x, int y);", "static const int z = 1;", "struct S { int a; ; int : 0; };",
                         "int v(void *p, void **q);", "int w(int a[2], int b[][3]);"}) {
    auto p = parse(ok);
    EXPECT_TRUE(p.errors.empty()) << ok << ": " << p.errors.at(0);
  }
}

TEST(ParserDecl, SpecifierCombinations) {
  struct Case {
    const char* specs;
    const char* kind;
  };
  // The words count as a set with repeats, not as a sequence: long int long and int long long name
  // the same type. No type word at all means int, with or without a storage class. long double is
  // given the same kind as double. An enum with an empty body shows Some([]), while one merely
  // mentioned shows None.
  const Case cases[] = {
      {"", "Int(Int, Signed)"},
      {"static", "Int(Int, Signed)"},
      {"long int", "Int(Long, Signed)"},
      {"short int", "Int(Short, Signed)"},
      {"long long int", "Int(LongLong, Signed)"},
      {"long int long", "Int(LongLong, Signed)"},
      {"int long long", "Int(LongLong, Signed)"},
      {"unsigned", "Int(Int, Unsigned)"},
      {"long unsigned long int", "Int(LongLong, Unsigned)"},
      {"double long", "Float(Double)"},
      {"unsigned char", "Int(Char, Unsigned)"},
      {"char", "Int(Char, Signed)"},
      {"long double", "Float(Double)"},
      {"float", "Float(Float)"},
      {"_Bool", "Int(Bool, Signed)"},
      {"T", "TypedefName(\"T\")"},
      {"struct S", "Struct(Some(\"S\"), None)"},
      {"enum E", "Enum(Some(\"E\"), None)"},
      {"enum E {}", "Enum(Some(\"E\"), Some([]))"},
  };
  for (const auto& c : cases) {
    auto p = parse(std::string("typedef int T; ") + c.specs + " x;");
    ASSERT_TRUE(p.errors.empty()) << c.specs << ": " << p.errors.at(0);
    // Declaration 0 is the typedef of T, which is there so that the T row can use it as a type.
    EXPECT_EQ(types::debug(decl_at(p.unit, 1).ty.kind), c.kind) << c.specs;
  }
  // Any other multiset of type words names no type: each of these would
  // silently have picked one of the types it names.
  for (const char* specs : {"long long long", "signed unsigned", "unsigned unsigned", "int void", "void int",
                            "unsigned _Bool", "_Bool int", "long char", "short long", "char int short", "float double",
                            "double double", "long float", "long long double", "unsigned double", "int int",
                            "int struct S", "long enum E"}) {
    auto p = parse(std::string("typedef int T; ") + specs + " x;");
    // Fatal, because the next line reads errors[0].
    ASSERT_EQ(p.errors.size(), 1u) << specs;
    EXPECT_TRUE(p.errors[0].ends_with(": Parser error: invalid combination of type specifiers")) << p.errors[0];
  }

  // After an integer word a typedef name is the name declared, as it is
  // after double: an inner scope may declare it again.
  auto r = parse("typedef int T; unsigned T; long long T, *U;");
  ASSERT_TRUE(r.errors.empty()) << r.errors.at(0);
  EXPECT_EQ(types::debug(decl_at(r.unit, 1).ty.kind), "Int(Int, Unsigned)");
  EXPECT_EQ(*decl_at(r.unit, 1).init_declarators[0].declarator.name, "T");
  EXPECT_EQ(types::debug(decl_at(r.unit, 2).ty.kind), "Int(LongLong, Signed)");

  // Qualifiers and storage classes may stand before or after the type word, and are recorded alike
  // in either place.
  auto q = parse("const volatile int a; int const b; const int static c; double T;");
  ASSERT_TRUE(q.errors.empty());
  EXPECT_TRUE(decl_at(q.unit, 0).ty.qualifiers.is_const);
  EXPECT_TRUE(decl_at(q.unit, 0).ty.qualifiers.is_volatile);
  EXPECT_TRUE(decl_at(q.unit, 1).ty.qualifiers.is_const);
  EXPECT_TRUE(decl_at(q.unit, 2).is_static);
  EXPECT_EQ(*decl_at(q.unit, 3).init_declarators[0].declarator.name, "T");
}

TEST(ParserDecl, StructBodies) {
  // The members cover one feature each, in the order the field indices below use: bit-fields,
  // pointers, arrays, a named and an unnamed inner struct, and a flexible array at the end.
  auto p = parse(
      "struct S { unsigned flags : 3; int : 4; int s; int *const p; const int *q; int m[2][3]; int *a[3];"
      " struct Inner { int a; } in; struct { int b; }; int f; char buf[]; };");
  ASSERT_TRUE(p.errors.empty()) << p.errors.at(0);
  const auto& d = decl_at(p.unit, 0);
  EXPECT_TRUE(d.init_declarators.empty());
  const auto& f = *d.ty.kind.as<types::TypeKind::Struct>()->fields;
  ASSERT_EQ(f.size(), 11u);
  // Debug text of an unqualified type, spelled once because it recurs inside the nested type
  // strings.
  const std::string nq = "qualifiers: TypeQualifiers { is_const: false, is_volatile: false, is_restrict: false }";
  const std::string I = "Type { kind: Int(Int, Signed), " + nq + " }";
  EXPECT_EQ(*f[0].bit_width, 3u);
  // An unnamed bit-field stays in the list with its width, since it takes up room in the layout.
  EXPECT_FALSE(f[1].name.has_value());
  EXPECT_EQ(*f[1].bit_width, 4u);
  EXPECT_EQ(types::debug(f[2].ty), I);
  EXPECT_EQ(types::debug(f[3].ty), "Type { kind: Pointer(" + I + "), " + nq + " }");
  // In const int *q the const belongs to the int pointed at, so it is looked for on the pointee.
  EXPECT_TRUE(f[4].ty.kind.as<types::TypeKind::Pointer>()->pointee->qualifiers.is_const);
  // For m[2][3] the outer array has length 2 and its elements are arrays of 3, so the steps are
  // wrapped from the last to the first.
  EXPECT_EQ(types::debug(f[5].ty.kind), "Array(Type { kind: Array(" + I + ", Some(3)), " + nq + " }, Some(2))");
  EXPECT_EQ(types::debug(f[6].ty.kind), "Array(Type { kind: Pointer(" + I + "), " + nq + " }, Some(3))");
  EXPECT_EQ(f[7].ty.kind.as<types::TypeKind::Struct>()->fields->size(), 1u);
  // The struct without a member name is kept as an unnamed field, because its own members are
  // reached through the outer struct.
  EXPECT_FALSE(f[8].name.has_value());
  EXPECT_EQ(types::debug(f[9].ty), I);
  // An open length is empty rather than 0, which keeps buf[] apart from an array written with size
  // 0.
  EXPECT_FALSE(f[10].ty.kind.as<types::TypeKind::Array>()->length.has_value());
  // A member declaration without a name declares nothing and takes no room,
  // unless it writes a struct or union body.
  auto q = parse("struct S { int a; int; enum { A, B }; struct T; long; union { int u; }; int b; };");
  ASSERT_TRUE(q.errors.empty()) << q.errors.at(0);
  const auto& g = *decl_at(q.unit, 0).ty.kind.as<types::TypeKind::Struct>()->fields;
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(*g[0].name, "a");
  EXPECT_TRUE(g[1].ty.kind.is<types::TypeKind::Union>());
  EXPECT_EQ(*g[2].name, "b");
}

TEST(ParserDecl, ConstantFolding) {
  // Enumerator values and member array sizes are integer constant expressions.
  auto p = parse(
      "enum { NEG = -1, A = 'x', B = 1 << 3, C = NEG, D, E = (D + 1) * 2, F = !0 ? ~0 : 5, G = 1 || 1 / 0 };"
      "enum { N = 4 }; struct S { char buf[N * 2]; int m[(3)]; int z[0 && x]; };");
  ASSERT_TRUE(p.errors.empty()) << p.errors.at(0);
  const auto& vs = *decl_at(p.unit, 0).ty.kind.as<types::TypeKind::Enum>()->variants;
  // D has no written value, so its entry stays empty, yet it counts as one more than C, that is 0,
  // when E works out (0 + 1) * 2 = 2. G is 1 because the right side of || is not evaluated once
  // the left is true, so its division by zero does no harm.
  const std::vector<std::optional<int64_t>> want = {-1, 120, 8, -1, std::nullopt, 2, -1, 1};
  ASSERT_EQ(vs.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(vs[i].value, want[i]) << vs[i].name;
  const auto& f = *decl_at(p.unit, 2).ty.kind.as<types::TypeKind::Struct>()->fields;
  EXPECT_EQ(*f[0].ty.kind.as<types::TypeKind::Array>()->length, 8u);
  EXPECT_EQ(*f[1].ty.kind.as<types::TypeKind::Array>()->length, 3u);
  // x is not a constant, but 0 && x is settled by its left side and gives 0.
  EXPECT_EQ(*f[2].ty.kind.as<types::TypeKind::Array>()->length, 0u);

  // int arithmetic wraps at 32 bits and shifts keep the left operand's type.
  auto c = parse(
      "enum { A = (1 << 31) >> 31, B = 0x7fffffff + 1, C = -7 / 2, D = -7 % 2, E = 65536 * 65536,"
      " F = (3000000000 * 2) >> 32, G = ~0 == -1, H = (-1 < 0) + (1 ? -1 : 2) };");
  ASSERT_TRUE(c.errors.empty()) << c.errors.at(0);
  // B wraps from 0x7fffffff to the smallest int. E is 2^32, which leaves 0 in 32 bits. F works in
  // 64 bits, since 3000000000 does not fit an int: 6000000000 >> 32 is 1. C and D show division
  // truncating toward zero, -3 with remainder -1.
  const std::vector<int64_t> gcc = {-1, -2147483648, -3, -1, 0, 1, 1, 0};
  const auto& cv = *decl_at(c.unit, 0).ty.kind.as<types::TypeKind::Enum>()->variants;
  for (size_t i = 0; i < gcc.size(); ++i) EXPECT_EQ(cv.at(i).value, gcc[i]) << cv[i].name;

  auto u = parse(
      "enum { A = -1u / 2, B = 0xffffffff > 0, C = -1 < 0u, D = 1u << 31 >> 31, E = (0xffffffffu + 1) == 0,"
      " F = '\\377', G = -1L < 0u, H = 10u % 3 };");
  ASSERT_TRUE(u.errors.empty()) << u.errors.at(0);
  // In C the -1 turns into 4294967295 beside an unsigned int, so the comparison is false. In G the
  // -1 is a long, wide enough for each unsigned int value, so it stays negative and the comparison
  // is true. F is a signed char with all bits set, hence -1.
  const std::vector<int64_t> gcc_unsigned = {2147483647, 1, 0, 1, 1, -1, 1, 1};
  const auto& uv = *decl_at(u.unit, 0).ty.kind.as<types::TypeKind::Enum>()->variants;
  for (size_t i = 0; i < gcc_unsigned.size(); ++i) EXPECT_EQ(uv.at(i).value, gcc_unsigned[i]) << uv[i].name;

  // A cast makes an integer constant of a floating constant that fits.
  auto fl = parse(
      "enum { A = (int)3.7, B = (int)-2.5, C = (unsigned char)255.9, D = (_Bool)0.1, E = (short)-32768.9,"
      " F = (int)3.7f + 1, G = (unsigned)-0.5, H = (char)-128.5 }; struct S { char a[(int)4.9]; int b : (int)3.2; };");
  ASSERT_TRUE(fl.errors.empty()) << fl.errors.at(0);
  // The fraction is dropped toward zero before the range is checked, so -32768.9 fits a short and
  // -0.5 becomes an unsigned 0. _Bool differs: it asks whether the value is nonzero, so 0.1 gives
  // 1.
  const std::vector<int64_t> gcc_float = {3, -2, 255, 1, -32768, 4, 0, -128};
  const auto& fv = *decl_at(fl.unit, 0).ty.kind.as<types::TypeKind::Enum>()->variants;
  for (size_t i = 0; i < gcc_float.size(); ++i) EXPECT_EQ(fv.at(i).value, gcc_float[i]) << fv[i].name;
  const auto& ff = *decl_at(fl.unit, 1).ty.kind.as<types::TypeKind::Struct>()->fields;
  EXPECT_EQ(*ff[0].ty.kind.as<types::TypeKind::Array>()->length, 4u);
  EXPECT_EQ(ff[1].bit_width, 3u);
  // The first three are out of range for their target types. The last is refused although 1.5 +
  // 2.5 would fit an int, because the cast is applied to floating arithmetic and not to a
  // constant.
  auto out = parse("enum { P = (int)2147483648.0, Q = (unsigned char)256.0, R = (unsigned)-1.0, T = (int)(1.5 + 2.5) };");
  EXPECT_EQ(out.errors.size(), 4u);

  // A bad value does not stop the parse: five errors come from one line, each placed at the
  // offending expression. The shift by 64 is refused as no constant, and a negative size has a
  // message of its own.
  auto bad = parse("int v; enum { X = v, Y = 1 / 0, Z = 1 << 64 }; struct T { char b[v]; char c[-1]; };");
  EXPECT_EQ(bad.errors, (std::vector<std::string>{
                            "1:19: enumerator value is not an integer constant",
                            "1:26: enumerator value is not an integer constant",
                            "1:37: enumerator value is not an integer constant",
                            "1:66: array size is not an integer constant",
                            "1:77: array size is negative",
                        }));

  // Bit-field widths too; what fits the member's type is the checker's.
  auto bits = parse("enum { K = 3 }; struct B { int a : K * 2 + 1; unsigned : 0; int big : 300; long l : 1 - 0; };");
  ASSERT_TRUE(bits.errors.empty()) << bits.errors.at(0);
  const auto& bf = *decl_at(bits.unit, 1).ty.kind.as<types::TypeKind::Struct>()->fields;
  // 3 * 2 + 1 = 7 shows that widths are evaluated like enumerator values. The 300 passes through
  // unchanged, although it is wider than an int.
  const std::vector<std::optional<uint64_t>> widths = {7, 0, 300, 1};
  ASSERT_EQ(bf.size(), widths.size());
  for (size_t i = 0; i < widths.size(); ++i) EXPECT_EQ(bf[i].bit_width, widths[i]) << i;
  // A width of 0 is allowed only for an unnamed member, so int : 0 is the one of the six that
  // passes. The values in the messages are the computed ones: -2 * 3 is reported as -6.
  auto bad_bits = parse("int v; struct B { int a : v; int b : -1; int : -2 * 3; int z : 0; int : 0; int c : 1 - 1; };");
  EXPECT_EQ(bad_bits.errors, (std::vector<std::string>{
                                 "1:19: bit-field width is not an integer constant",
                                 "1:30: bit-field 'b' has negative width (-1)",
                                 "1:42: anonymous bit-field has negative width (-6)",
                                 "1:56: named bit-field 'z' has zero width",
                                 "1:76: named bit-field 'c' has zero width",
                             }));
}

TEST(ParserDecl, TypedefNamesPersist) {
  // T is declared inside the body of f and is still taken as a type for y after it. The closing
  // typedef int; declares no name and is accepted without a diagnostic.
  auto p = parse("void f(void) { typedef int T; } T y; typedef int A, *B; A a; B b; typedef int;");
  ASSERT_TRUE(p.errors.empty()) << p.errors.at(0);
  EXPECT_EQ(types::debug(decl_at(p.unit, 1).ty.kind), "TypedefName(\"T\")");
  EXPECT_EQ(types::debug(decl_at(p.unit, 3).ty.kind), "TypedefName(\"A\")");
  EXPECT_EQ(types::debug(decl_at(p.unit, 4).ty.kind), "TypedefName(\"B\")");
}

TEST(ParserDecl, FileScopeShapes) {
  // Five shapes in one source: a struct with a body, a struct without one, an enum, a declaration
  // without any type, and a function.
  auto p = parse("struct S { int a; }; struct S; enum E { A }; x = 1; int f() { }");
  ASSERT_TRUE(p.errors.empty()) << p.errors.at(0);
  EXPECT_TRUE(decl_at(p.unit, 0).init_declarators.empty());
  // struct S; yields one declarator without a name, whereas the struct with a body yields none, so
  // code walking the declarators must allow for a missing name.
  EXPECT_EQ(decl_at(p.unit, 1).init_declarators.size(), 1u);
  EXPECT_FALSE(decl_at(p.unit, 1).init_declarators[0].declarator.name.has_value());
  EXPECT_EQ(decl_at(p.unit, 2).init_declarators.size(), 1u);
  const auto& x = decl_at(p.unit, 3);
  // A declaration that starts with the name itself is given the type int.
  EXPECT_EQ(types::debug(x.ty.kind), "Int(Int, Signed)");
  EXPECT_EQ(sx(*x.init_declarators[0].init->as<expr::InitializerValue::Expr>()->expr), "1");
  const auto& f = std::get<decl::FunctionDef>(p.unit.decls[4]);
  EXPECT_EQ(f.span.start, 60u);  // the braces only
  EXPECT_EQ(f.span.end, 63u);
  // The semicolon alone at file scope, semicolon to next token in a block.
  EXPECT_EQ(decl_at(p.unit, 3).span.start, 50u);
  EXPECT_EQ(decl_at(p.unit, 3).span.end, 51u);
  auto q = parse("void f(void) { int x; return x; }");
  const auto& d = std::get<decl::Declaration>(body_items(q.unit)[0]);
  // In "void f(void) { int x; return x; }" the semicolon is at offset 20 and the word return ends
  // at 28.
  EXPECT_EQ(d.span.start, 20u);
  EXPECT_EQ(d.span.end, 28u);
}

TEST(ParserDecl, Initializers) {
  // The trailing comma in c adds no item, and d shows that an empty list is accepted.
  auto p = parse("int a = 5; int b[] = {1, 2, 3}; int c[] = {1, 2,}; int d[] = {}; int e[2][2] = {{1, 2}, {3}};");
  ASSERT_TRUE(p.errors.empty()) << p.errors.at(0);
  auto list_size = [&](size_t i) {
    return decl_at(p.unit, i).init_declarators[0].init->as<expr::InitializerValue::List>()->items.size();
  };
  EXPECT_TRUE(decl_at(p.unit, 0).init_declarators[0].init->is<expr::InitializerValue::Expr>());
  EXPECT_EQ(list_size(1), 3u);
  EXPECT_EQ(list_size(2), 2u);
  EXPECT_EQ(list_size(3), 0u);
  // Items are counted as written: the second row of e holds just the 3, with nothing filled in for
  // the missing element.
  EXPECT_EQ(list_size(4), 2u);
  // A copy of a list is a list of its own, nested lists too.
  expr::InitializerValue copy = *decl_at(p.unit, 4).init_declarators[0].init;
  EXPECT_EQ(expr::debug(copy), expr::debug(*decl_at(p.unit, 4).init_declarators[0].init));
  const auto& outer = copy.as<expr::InitializerValue::List>()->items;
  EXPECT_NE(&outer[0], &decl_at(p.unit, 4).init_declarators[0].init->as<expr::InitializerValue::List>()->items[0]);
  EXPECT_EQ(outer[1].value.as<expr::InitializerValue::List>()->items.size(), 1u);
  // A long list holds an item in a few words: room for a list or an
  // expression and for designators, each behind a pointer.
  static_assert(sizeof(expr::Initializer) <= 3 * sizeof(void*));
}

// A block longer than the parser gathers at a time keeps every item in order,
// declarations and a skipped bad statement included, and copies whole.
TEST(ParserStmt, LongBlockKeepsItemsInOrder) {
  std::string src = "void f(void) { int a;";
  const int n = 5000;
  // Statement i assigns the number i, which makes each item's place readable from its text; number
  // 3000 is the broken one.
  for (int i = 1; i < n; ++i) src += i == 3000 ? " a = ;" : " a = " + std::to_string(i) + ";";
  auto p = parse(src + " }");
  ASSERT_EQ(p.errors.size(), 1u);
  const auto& items = body_items(p.unit);
  // Recovery skips the bad statement and the one after it.
  ASSERT_EQ(items.size(), static_cast<size_t>(n - 2));
  EXPECT_TRUE(std::holds_alternative<decl::Declaration>(items[0]));
  int expect = 1;
  for (auto it = std::next(items.begin()); it != items.end(); ++it, ++expect) {
    // The item after number 2999 is number 3002, so the count jumps over both of the lost ones.
    if (expect == 3000) expect += 2;
    ASSERT_EQ(sx(std::get<stmt::Stmt>(*it).kind.as<stmt::StmtKind::Expr>()->expr),
              "(Assign a " + std::to_string(expect) + ")");
  }
  const stmt::BlockItems copy = items;
  EXPECT_EQ(copy.size(), items.size());
  // An item far into the list is compared, so a copy that keeps only the early part would be
  // noticed.
  EXPECT_EQ(stmt::debug(std::get<stmt::Stmt>(copy.at(4000))), stmt::debug(std::get<stmt::Stmt>(items.at(4000))));
}

TEST(ParserStmt, Forms) {
  // One body holds each statement form in turn, so st(i) below follows the order of this text.
  auto p = parse(
      "void f(void) { x: ; (y): ; if (a) if (b) x; else y; for (;;) ; for (int i = 0; i < n; i++) ;"
      " for (i = 0; ; ) ; switch (x) { case 1, 2: ; case a = 1: break; default: continue; }"
      " do x++; while (x); goto x; return; return a, b; while (c) { } { } }");
  ASSERT_TRUE(p.errors.empty()) << p.errors.at(0);
  const auto& items = body_items(p.unit);
  auto st = [&](size_t i) -> const stmt::Stmt& { return std::get<stmt::Stmt>(items.at(i)); };
  using S = stmt::StmtKind;
  EXPECT_EQ(st(0).kind.as<S::Label>()->name, "x");
  EXPECT_TRUE(st(0).kind.as<S::Label>()->body->kind.is<S::Empty>());
  EXPECT_EQ(st(1).kind.as<S::Label>()->name, "y");
  // A name in parentheses followed by a colon is read as a label too, hence the name y above.
  EXPECT_EQ(st(1).span.start, 20u);  // from the parenthesis
  const auto& outer = *st(2).kind.as<S::If>();
  // With two ifs and one else, the else belongs to the inner if, so the outer one has none.
  EXPECT_FALSE(outer.else_branch.has_value());
  EXPECT_TRUE(outer.then_branch->kind.as<S::If>()->else_branch.has_value());
  const auto& f0 = *st(3).kind.as<S::For>();
  // All three parts may be left out, and each is then empty instead of holding an empty
  // expression.
  EXPECT_FALSE(f0.init || f0.cond || f0.step);
  // The first part of a for is either a declaration or an expression, so readers have to ask which
  // one it holds.
  EXPECT_TRUE(std::holds_alternative<decl::Declaration>(**st(4).kind.as<S::For>()->init));
  EXPECT_TRUE(std::holds_alternative<expr::Expr>(**st(5).kind.as<S::For>()->init));
  const auto& sw = st(6).kind.as<S::Switch>()->body->kind.as<S::Compound>()->items;
  // The parser takes a full expression after case, commas and assignments included; whether it is
  // a constant is not decided here.
  EXPECT_EQ(sx(std::get<stmt::Stmt>(sw[0]).kind.as<S::Case>()->expr), "(Comma 1 2)");
  EXPECT_EQ(sx(std::get<stmt::Stmt>(sw[1]).kind.as<S::Case>()->expr), "(Assign a 1)");
  EXPECT_TRUE(std::get<stmt::Stmt>(sw[2]).kind.as<S::Default>()->body->kind.is<S::Continue>());
  EXPECT_TRUE(st(7).kind.is<S::DoWhile>());
  EXPECT_EQ(st(8).kind.as<S::Goto>()->label, "x");
  EXPECT_FALSE(st(9).kind.as<S::Return>()->value.has_value());
  // The 7 characters are the word return and its semicolon.
  EXPECT_EQ(st(9).span.end - st(9).span.start, 7u);
  EXPECT_EQ(sx(*st(10).kind.as<S::Return>()->value), "(Comma a b)");
  const auto& w = st(11);
  EXPECT_EQ(w.span.end - w.span.start, 13u);  // keyword to closing brace
  EXPECT_TRUE(st(12).kind.as<S::Compound>()->items.empty());
}

// A run of labels of every kind is one chain; each link's span runs from
// its own label to the end of the statement they share.
TEST(ParserStmt, LabelRun) {
  auto p = parse("void f(int a) { switch (a) { case 1: L: default: M: a++; } }");
  ASSERT_TRUE(p.errors.empty()) << p.errors.at(0);
  using S = stmt::StmtKind;
  const auto& sw = body_items(p.unit);
  // The switch body is a block whose first item is the whole chain, because each label holds the
  // next as its statement.
  const stmt::Stmt* s = &std::get<stmt::Stmt>(std::get<stmt::Stmt>(sw.at(0)).kind.as<S::Switch>()->body->kind.as<S::Compound>()->items.at(0));
  // Offsets of case, L, default and M in the source. a++; starts at 52 and ends at 56, which is
  // the end the four links share.
  const uint32_t starts[] = {29, 37, 40, 49};
  for (uint32_t start : starts) {
    EXPECT_EQ(s->span.start, start);
    EXPECT_EQ(s->span.end, 56u);
    // chain_link() wants a mutable statement, so the const is cast away; the test only reads
    // through the pointer. After the fourth step s is the statement that the labels share.
    s = stmt::chain_link(const_cast<stmt::Stmt&>(*s))->get();
  }
  EXPECT_EQ(sx(s->kind.as<S::Expr>()->expr), "(Post++ a)");
}

TEST(ParserErrors, DiagnosticsAndRecovery) {
  // decls is the number of top-level declarations left after recovery, which tells whether the
  // faulty one was dropped or kept.
  struct Case {
    const char* src;
    std::vector<std::string> errors;
    size_t decls;
  };
  // An error inside a block is recorded and the function is kept, so decls is 1. When a closing
  // brace is swallowed while skipping, as in { int x = 1 }, the function never closes: a second
  // error follows at the end of the text and decls is 0.
  const Case cases[] = {
      {"int x", {"1:6: Parser error: expected Semicolon, found Eof"}, 0},
      {"int x int y;", {"1:7: Parser error: expected Semicolon, found Int"}, 1},
      {"int f(void) { int x = 1 }",
       {"1:25: Parser error: expected Semicolon, found RBrace", "1:26: Parser error: expected RBrace, found Eof"}, 0},
      {"}", {"1:1: Parser error: expected Semicolon, found RBrace"}, 0},
      {"int (*fp)(int);",
       {"1:10: Parser error: expected Semicolon, found LParen", "1:14: Parser error: expected Semicolon, found RParen"},
       0},
      {"inline int f(void);", {"1:1: Parser error: expected Semicolon, found Inline"}, 1},
      {"enum { 1 };", {"1:8: Parser error: expected enum variant name"}, 0},
      {"enum { A 2 };", {"1:10: Parser error: expected RBrace, found IntLiteral(2)"}, 0},
      {"struct S { int x : 2 1; };",
       {"1:22: Parser error: expected Semicolon, found IntLiteral(1)",
        "1:25: Parser error: expected Semicolon, found RBrace"},
       0},
      {"struct S { int a, b; };",
       {"1:17: Parser error: expected Semicolon, found Comma", "1:22: Parser error: expected Semicolon, found RBrace"},
       0},
      {"int f(int a 5);", {"1:13: Parser error: expected RParen, found IntLiteral(5)"}, 0},
      {"int x = {1 2};", {"1:12: Parser error: expected RBrace, found IntLiteral(2)"}, 0},
      // Inside a block, errors are recorded and the block goes on.
      {"void f(void) { int x = 1, 2; }", {"1:27: Parser error: expected Semicolon, found IntLiteral(2)"}, 1},
      // The skipped braces leave the function unclosed.
      {"void f(void) { int g() { } }",
       {"1:24: Parser error: expected Semicolon, found LBrace", "1:29: Parser error: expected RBrace, found Eof"}, 0},
      {"void f(void) { x, y: ; }", {"1:20: Parser error: expected Semicolon, found Colon"}, 1},
      // The diagnostic stands at the token after the one consumed.
      {"void f(void) { else; }", {"1:20: Parser error: unexpected token: Else"}, 1},
      {"void f(void) { goto 3; }", {"1:21: Parser error: expected label name after 'goto'"}, 1},
      {"void f(void) { +x; }", {"1:17: Parser error: unexpected token: Plus"}, 1},
      {"void f(void) { (int){1, 2}; }", {"1:22: Parser error: unexpected token: LBrace"}, 1},
      {"void f(void) { (static int)x; }",
       {"1:24: Parser error: unexpected token: Static", "1:27: Parser error: expected Semicolon, found RParen"}, 1},
      {"void f(void) { f(a,); }", {"1:21: Parser error: unexpected token: RParen"}, 1},
      {"void f(void) { p->3; }", {"1:19: Parser error: expected identifier after '->'"}, 1},
      {"void f(void) { s.(a); }", {"1:18: Parser error: expected identifier after '.'"}, 1},
      {"void f(void) { a ? b; }", {"1:21: Parser error: expected Colon, found Semicolon"}, 1},
      {"void f(void) { printf(\"a\" \"b\"); }", {"1:27: Parser error: expected RParen, found StringLiteral(\"b\")"},
       1},
      {"void f(void) { do x++; while (x) }",
       {"1:34: Parser error: expected Semicolon, found RBrace", "1:35: Parser error: expected RBrace, found Eof"}, 0},
      {"void f(void) { int[3] a; }", {"1:23: Parser error: expected Semicolon, found Ident(\"a\")"}, 1},
      {"void f(void) { int x; x = (char * const)x; }",
       {"1:35: Parser error: expected RParen, found Const"}, 1},
  };
  for (const auto& c : cases) {
    auto p = parse(c.src);
    // The whole list is compared, so an extra follow-on message fails the row just as a missing
    // one does.
    EXPECT_EQ(p.errors, c.errors) << c.src;
    EXPECT_EQ(p.unit.decls.size(), c.decls) << c.src;
  }
}

TEST(ParserErrors, FileScopeStatementKeywordsMakeProgress) {
  // None of these tokens can start a declaration, and each error has to consume something or the
  // parser would not get to the end. The 1 after return is reported on its own, and the last line
  // must still be parsed.
  auto p = parse("if (x) ;\nreturn 1;\nint ok;");
  EXPECT_EQ(p.errors, (std::vector<std::string>{"1:1: Parser error: expected Semicolon, found If",
                                                "2:1: Parser error: expected Semicolon, found Return",
                                                "2:8: Parser error: expected Semicolon, found IntLiteral(1)"}));
  // Fatal, since size() - 1 on an empty list would wrap around.
  ASSERT_FALSE(p.unit.decls.empty());
  EXPECT_EQ(*decl_at(p.unit, p.unit.decls.size() - 1).init_declarators[0].declarator.name, "ok");
}

TEST(ParserErrors, NestingTooDeep) {
  // Repeats open and close n times around mid. With open and mid empty it makes a flat chain of n
  // links instead of a nest.
  auto wrap = [](const std::string& open, const std::string& mid, const std::string& close, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += open;
    s += mid;
    for (int i = 0; i < n; ++i) s += close;
    return s;
  };
  struct Case {
    std::string src;
    bool ok;
  };
  // The parenthesis rows fix the limit: 256 levels pass and 257 do not. The rows of 100000 cover
  // different ways to nest, since each kind of recursion has to be stopped before it uses up the
  // stack. Flat operator, suffix, else-if and label chains of the same length must pass, so they
  // may not spend a level on each link.
  const Case cases[] = {
      {"int x = " + wrap("(", "1", ")", 256) + ";", true},
      {"int x = " + wrap("(", "1", ")", 257) + ";", false},
      {"int x = " + wrap("(", "1", ")", 100000) + ";", false},
      {"void f(void) " + wrap("{", "", "}", 100000), false},
      {"void f(void) { " + wrap("if (1) ", ";", "", 255) + "}", true},
      {"void f(void) { " + wrap("for (;;) ", ";", "", 100000) + "}", false},
      {"int x = " + wrap("-", "1", "", 100000) + ";", false},
      {"int x = " + wrap("(int)", "1", "", 100000) + ";", false},
      {"int x = " + wrap("f(", "1", ")", 100000) + ";", false},
      {"int x = " + wrap("a[", "1", "]", 100000) + ";", false},
      {"int x = " + wrap("a ? ", "1", " : b", 100000) + ";", false},
      {"int " + wrap("(", "x", ")", 100000) + ";", false},
      {"int x = " + wrap("{", "1", "}", 100000) + ";", false},
      {"struct A " + wrap("{ struct ", "", "", 100000) + ";", false},
      // Flat chains are not nesting, however long.
      {"int x = 1" + wrap("", "", " + 1", 100000) + ";", true},
      {"int x = 1" + wrap("", "", " && 1 || 1", 100000) + ";", true},
      {"int x = a" + wrap("", "", "[0]", 100000) + ";", true},
      {"int x = p" + wrap("", "", "->next", 100000) + ";", true},
      {"int x = " + wrap("a ? b : ", "1", "", 100000) + ";", true},
      {"int x = " + wrap("a = ", "1", "", 100000) + ";", true},
      {"void f(int x) { if (x) ;" + wrap("", "", " else if (x) ;", 100000) + " else ; }", true},
      {"void f(int x) { switch (x) {" + wrap("", "", " case 1:", 100000) + " default: ; } }", true},
      {"void f(void) {" + wrap("", "", " L:", 100000) + " ; }", true},
      {"void f(int x) { switch (x) {" + wrap("", "", " case 1: L: default: M:", 100000) + " x++; } }", true},
      {"void f(void) { L: M: " + wrap("while (1) ", ";", "", 100000) + "}", false},
  };
  for (const auto& c : cases) {
    auto p = parse(c.src);
    if (c.ok) {
      // Only the first 40 characters are shown, because some sources run to hundreds of thousands.
      EXPECT_TRUE(p.errors.empty()) << c.src.substr(0, 40);
    } else {
      // Exactly one error: after giving up, the parser must not go on to complain about the many
      // closers that follow.
      ASSERT_EQ(p.errors.size(), 1u) << c.src.substr(0, 40);
      EXPECT_NE(p.errors[0].find(": nesting too deep"), std::string::npos) << p.errors[0];
    }
  }
}

// A block of many items or an operator chain of many links tells the heap
// that a long function is coming, while most of its tree is still to be
// made; short ones, however many, do not.
TEST(ParserHeap, LongFunctionTellsTheHeap) {
  using common::heap::Large;
  // Static so that the lambda below can use it without a capture.
  static std::vector<Large> calls;
  // The hook belongs to the whole process and not to one parser, so it has to be removed again at
  // the end of the test.
  common::heap::set_large_ahead([](Large what) { calls.push_back(what); });
  // A block with the given number of expression statements, each a single name to keep the text
  // small.
  auto block = [](int items) {
    std::string s = "{";
    for (int i = 0; i < items; ++i) s += " x;";
    return s + " }";
  };
  // A flat chain of the given number of operators, and so with one operand more than that.
  auto chain = [](int links, const char* op) {
    std::string s = "x";
    for (int i = 0; i < links; ++i) s += std::string(" ") + op + " x";
    return s;
  };
  // Each block and each chain is counted by itself: three blocks of 1000 inside one body say
  // nothing, though together they hold as many as the one of 3000. Two chains of 700 joined by <
  // do not add up either. Once Returned has been told, a long block does not step back to
  // Function, while the other order reports both.
  const struct {
    std::string text;
    std::vector<Large> calls;
  } cases[] = {
      {"void f(void) " + block(3000) + "\n", {Large::Function}},
      {"void f(void) " + block(1000) + "\n", {}},
      {"void f(void) { " + block(1000) + block(1000) + block(1000) + " }\n", {}},
      {"int f(int x) { return " + chain(1500, "+") + "; }\n", {Large::Returned}},
      {"int f(int x) { return " + chain(1500, "<") + "; }\n", {Large::Returned}},
      // A long chain in a long block: the heap goes on to the stronger state.
      {"int f(int x) { " + block(3000) + " return " + chain(1500, "+") + "; }\n", {Large::Function, Large::Returned}},
      {"int f(int x) { x = " + chain(1500, "+") + "; " + block(3000) + " }\n", {Large::Returned}},
      {"int f(int x) { return " + chain(1000, "*") + "; }\n", {}},
      // Links at different levels each make a short chain.
      {"int f(int x) { return " + chain(700, "+") + " < " + chain(700, "+") + "; }\n", {}},
      {"int f(int x) { x = " + chain(1000, "+") + "; return " + chain(1000, "-") + "; }\n", {}},
  };
  for (const auto& c : cases) {
    // Cleared just before the parse, which also drops anything the reset at the end of the
    // previous round may have recorded.
    calls.clear();
    auto p = parse(c.text);
    EXPECT_TRUE(p.errors.empty());
    EXPECT_EQ(calls, c.calls) << c.text.substr(0, 60);
    // The reached state outlives a parse. Without this reset a row that ends in Returned would
    // keep the next one from reporting.
    common::heap::large_ahead(Large::None);  // as the driver does once the function is compiled
  }
  // Later tests in the same process must not call into this test's lambda.
  common::heap::set_large_ahead(nullptr);
}

TEST(ParserPerformance, LinearInLength) {
  // Makes one struct line and then lines / 4 functions of four lines each, which is why the caller
  // expects lines / 4 + 1 declarations.
  auto gen = [](int lines) {
    std::string s = "struct P { int x; int y; };\n";
    for (int i = 0; i < lines / 4; ++i) {
      s += "int f" + std::to_string(i) + "(struct P *p, int a) {\n";
      s += "  if (a > 1) { p->x = a * 2 + p->y; } else { p->y = -a; }\n";
      s += "  return p->x + p->y;\n";
      s += "}\n";
    }
    return s;
  };
  auto time = [&](int lines) {
    // The text is built before the clock starts, so only the work done in parse() is measured.
    const std::string text = gen(lines);
    const auto t0 = std::chrono::steady_clock::now();
    auto p = parse(text);
    const auto t1 = std::chrono::steady_clock::now();
    EXPECT_TRUE(p.errors.empty());
    // Confirms that the whole input was parsed; a parser that stopped early would look fast.
    EXPECT_EQ(p.unit.decls.size(), size_t(lines / 4 + 1));
    return std::chrono::duration<double>(t1 - t0).count();
  };
  const double small = time(10000);
  const double large = time(40000);
  // Four times the input should take about four times as long, and quadratic growth would take
  // sixteen. The factor of 12 lies between the two, and the half second absorbs noise when the
  // small run takes almost no time.
  EXPECT_LT(large, small * 12 + 0.5) << small << "s vs " << large << "s";
}
