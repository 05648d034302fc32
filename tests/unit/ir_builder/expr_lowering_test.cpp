// Expression lowering: the exact instruction sequences of the common forms,
// C's conversions in every place C converts, and the lowering errors.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "ir/builder.h"
#include "ir/printer.h"
#include "parser/parser.h"
#include "sema/checker.h"

namespace {

struct Lowered {
  std::string text;   // the printed module, when lowering worked
  std::string error;  // the error's message otherwise
};

Lowered lower(const std::string& src) {
  common::diagnostic::DiagnosticEmitter diag;
  auto parsed = parser::parse(src, common::span::FileId(0), diag);
  EXPECT_TRUE(parsed.ok()) << src;
  if (!parsed.ok()) return {};
  ast::TranslationUnit unit = std::move(parsed.value());
  auto checked = sema::analyze(unit, diag);
  EXPECT_TRUE(checked.ok()) << src;
  EXPECT_EQ(diag.error_count, 0u) << "front-end errors in: " << src;
  auto m = ir::lower(unit);
  if (!m.ok()) return {"", m.error().message};
  return {ir::printer::IrPrinter::print_module(m.value()), ""};
}

// The printed body of function `name` (from its "define" line to its "}").
std::string function_text(const std::string& module, const std::string& name) {
  size_t at = module.find(" @" + name + "(");
  if (at == std::string::npos) return "<no function " + name + ">";
  size_t start = module.rfind("define", at);
  size_t end = module.find("\n}\n", at);
  return module.substr(start, end + 3 - start);
}

// Every fragment must appear, in this order, in the text.
void expect_in_order(const std::string& text, const std::vector<std::string>& fragments, const std::string& what) {
  size_t pos = 0;
  for (const auto& f : fragments) {
    size_t at = text.find(f, pos);
    ASSERT_NE(at, std::string::npos) << what << "\nmissing (in order): " << f << "\nin:\n" << text;
    pos = at + f.size();
  }
}

// ---------------------------------------------------------------- exact text

struct ExactCase {
  const char* src;
  const char* function;
  const char* text;
};

TEST(ExprLowering, ExactSequences) {
  const ExactCase cases[] = {
      // A local array is its own base; the index widens before scaling.
      {"int f(int i) { int a[10]; return a[i]; }", "f",
       "define i32 @f(i32 %i) {\n"
       "entry:\n"
       "    %0 = alloca i32\n"
       "    %1 = alloca [10 x i32]\n"
       "    %2 = load i32, i32* %0\n"
       "    %3 = sext %2 to i64\n"
       "    %4 = mul i64 %3, 4\n"
       "    %5 = add i64 %1, %4\n"
       "    %6 = load i32, i32* %5\n"
       "    ret %6\n"
       "post_goto0:\n"
       "    ret 0\n"
       "}\n"},
      // && keeps its slot, its initial 0, and the CondBr on the left value.
      {"int f(int a, int b) { return a && b; }", "f",
       "define i32 @f(i32 %a, i32 %b) {\n"
       "entry:\n"
       "    %0 = alloca i32\n"
       "    %1 = alloca i32\n"
       "    %2 = alloca i32\n"
       "    store i32 0, ptr %2\n"
       "    %3 = load i32, i32* %0\n"
       "    br i1 %3, label %and_rhs0, label %and_end1\n"
       "and_rhs0:\n"
       "    %4 = load i32, i32* %1\n"
       "    %5 = icmp ne i32 %4, 0\n"
       "    store i32 %5, ptr %2\n"
       "    br label %and_end1\n"
       "and_end1:\n"
       "    %6 = load i32, i32* %2\n"
       "    ret %6\n"
       "post_goto2:\n"
       "    ret 0\n"
       "}\n"},
  };
  for (const auto& c : cases) {
    Lowered l = lower(c.src);
    ASSERT_EQ(l.error, "") << c.src;
    EXPECT_EQ(function_text(l.text, c.function), c.text) << c.src;
  }
}

// ---------------------------------------------------------------- conversions

struct OrderCase {
  const char* src;
  std::vector<std::string> fragments;  // in order, in function f
};

TEST(ExprLowering, ArithmeticFollowsCTypes) {
  const OrderCase cases[] = {
      // A constant shift that leaves int is done in long.
      {"long f(void) { long x = 1 << 40; return x; }", {"shl i64 1, 40", "store i64 %"}},
      {"long f(long a, int b) { return a * b; }", {"load i64", "load i32", "sext %3 to i64", "mul i64 %2, %4"}},
      {"unsigned f(unsigned u) { return u / 7; }", {"udiv i32", ", 7"}},
      {"unsigned f(unsigned u) { return u % 7 + (u >> 1); }", {"urem i32", "lshr i32"}},
      {"int f(int u) { return u >> 1; }", {"ashr i32"}},
      {"int f(unsigned a, unsigned b) { return a < b; }", {"icmp ult i32"}},
      {"int f(long a, long b) { return a < b; }", {"icmp slt i64"}},
      // unsigned char promotes to int by zero extension.
      {"int f(void) { return (unsigned char)200 + 100; }", {"%0 = trunc 200 to i8", "%1 = zext %0 to i32", "add i32 %1, 100"}},
      {"int f(char c) { return c + 1; }", {"load i8", "sext %1 to i32", "add i32 %2, 1"}},
      {"double f(int n) { return 1.5 + n; }", {"%2 = sitofp %1 to f64", "add f64 1.5, %2"}},
      {"double f(unsigned n) { return n * 2.0; }", {"%2 = zext %1 to i64", "%3 = sitofp %2 to f64", "mul f64 %3, 2"}},
      {"double f(float x) { return x + 1.0; }", {"%1 = load f32", "%2 = sext %1 to f64", "add f64 %2, 1"}},
      {"int f(double d) { return -d < 0; }", {"sub f64 -0, %1", "icmp slt f64 %2, 0"}},
      {"long f(long x) { return ~x; }", {"xor i64"}},
  };
  for (const auto& c : cases) {
    Lowered l = lower(c.src);
    ASSERT_EQ(l.error, "") << c.src;
    expect_in_order(function_text(l.text, "f"), c.fragments, c.src);
  }
}

TEST(ExprLowering, ConversionsWhereCConverts) {
  const OrderCase cases[] = {
      {"double f(int i) { double d = i; return d; }", {"%3 = sitofp %2 to f64", "store f64 %3"}},
      {"int f(void) { int n = 2.9; return n; }", {"store i32 2,"}},
      {"int f(double x) { int n = x; return n; }", {"%3 = fptosi %2 to i32", "store i32 %3"}},
      {"double f(void) { int n = 3; return n; }", {"%2 = sitofp %1 to f64", "ret %2"}},
            {"int f(void) { long v = 1; char c = 300; return c; }", {"store i64 1,", "store i8 44,"}},
      {"int f(int x) { _Bool b = x; return b; }", {"icmp ne i32", "store i1"}},
      {"int f(double d) { _Bool b = d; return b; }", {"icmp ne f64 %2, 0", "store i1 %3"}},
      {"int f(int x) { char c; c = x; return c; }", {"%3 = trunc %2 to i8", "store i8 %3"}},
            // Arguments convert to the prototype; variadic ones get the default
      // promotions.
            {"int printf(const char *, ...); int f(char c, float x) { return printf(\"%d %f\", c, x); }",
       {"%4 = sext %3 to i32", "%6 = sext %5 to f64", "call i32 @printf(%2, %4, %6)"}},
      // The arms of ?: meet in their common type.
      {"double f(int c, double d) { return c ? d : 1; }", {"%2 = alloca f64", "store f64 %4, ptr %2", "store f64 1, ptr %2", "load f64, f64* %2"}},
      {"char *f(int c, char *p) { return c ? p : 0; }", {"alloca i8*", "store i8*", "load i8*"}},
  };
  for (const auto& c : cases) {
    Lowered l = lower(c.src);
    ASSERT_EQ(l.error, "") << c.src;
    expect_in_order(function_text(l.text, "f"), c.fragments, c.src);
  }
}

// The text prints 1.0 as "1": look at the operands themselves. Each case
// names an integer written in a floating context that must arrive as a
// floating constant.
TEST(ExprLowering, IntegerConstantsInFloatingContextsBecomeFloating) {
  struct Case {
    const char* src;
    double value;
  };
  const Case cases[] = {
      {"double f(double d) { d = 1; return d; }", 1.0},
      {"double f(void) { return 7; }", 7.0},
      {"double sqrt(double); double f(void) { return sqrt(2); }", 2.0},
      {"double g; int f(void) { g++; return 0; }", 1.0},
      {"int f(double d) { return d > 3; }", 3.0},
      {"double f(int c) { return c ? 2 : 1.5; }", 2.0},
  };
  for (const auto& c : cases) {
    common::diagnostic::DiagnosticEmitter diag;
    auto parsed = parser::parse(c.src, common::span::FileId(0), diag);
    ASSERT_TRUE(parsed.ok()) << c.src;
    ast::TranslationUnit unit = std::move(parsed.value());
    ASSERT_TRUE(sema::analyze(unit, diag).ok());
    auto m = ir::lower(unit);
    ASSERT_TRUE(m.ok()) << c.src;
    bool found = false;
    auto check = [&](const ir::ir::Operand& op) {
      if (const auto* k = op.as<ir::ir::Constant>()) {
        if (const auto* f = k->as<ir::ir::Constant::Float>(); f && f->value == c.value) found = true;
        if (const auto* i = k->as<ir::ir::Constant::Int>(); i && i->value == int64_t(c.value)) {
          ADD_FAILURE() << "integer constant in a floating context: " << c.src;
        }
      }
    };
    for (const auto& fn : m.value().functions) {
      if (fn.name != "f") continue;
      for (const auto& b : fn.blocks) {
        for (const auto& inst : b.instructions) {
          if (const auto* st = inst.kind.as<ir::ir::InstructionKind::Store>()) check(st->value);
          if (const auto* bo = inst.kind.as<ir::ir::InstructionKind::BinOp>()) check(bo->rhs);
          if (const auto* ic = inst.kind.as<ir::ir::InstructionKind::ICmp>()) check(ic->rhs);
          if (const auto* call = inst.kind.as<ir::ir::InstructionKind::Call>()) {
            for (const auto& a : call->args) check(a);
          }
        }
        if (b.terminator) {
          if (const auto* r = b.terminator->as<ir::ir::Terminator::Ret>(); r && r->value && b.label == "entry") {
            check(*r->value);
          }
        }
      }
    }
    EXPECT_TRUE(found) << c.src;
  }
}

TEST(ExprLowering, PointersScaleByElementSize) {
  const OrderCase cases[] = {
      {"int *f(int *p, int i) { return p + i; }", {"%4 = sext %3 to i64", "%5 = mul i64 %4, 4", "add i64 %2, %5"}},
      {"int *f(int *p, unsigned i) { return i + p; }", {"%4 = zext %2 to i64", "%5 = mul i64 %4, 4", "add i64 %5, %3"}},
      {"double *f(double *p) { return p - 1; }", {"mul i64 1, 8", "sub i64"}},
      {"char *f(char *p, long n) { return p + n; }", {"add i64"}},
      {"long f(double *p, double *q) { return p - q; }", {"sub i64", "sdiv i64", ", 8"}},
      {"int f(void) { int a[4]; int *p = a + 1; return *p; }", {"mul i64 1, 4", "add i64"}},
      {"double *f(double *p) { p++; return p; }", {"add f64* %1, 8", "store f64* %2"}},
      {"int *f(int *p) { --p; p += 2; return p; }", {"sub i32*", ", 4", "mul i64 2, 4", "add i64", "store i32*"}},
      {"int f(int *p, int *q) { return p < q; }", {"icmp ult i32*"}},
      {"int f(char *p) { return !p; }", {"icmp eq i8*", ", 0"}},
      {"int f(signed char *p) { return *p; }", {"load i8", "sext %2 to i32"}},
  };
  for (const auto& c : cases) {
    Lowered l = lower(c.src);
    ASSERT_EQ(l.error, "") << c.src;
    expect_in_order(function_text(l.text, "f"), c.fragments, c.src);
  }
}

TEST(ExprLowering, LvaluesUseTheirOwnType) {
  const OrderCase cases[] = {
      // Globals move their own width; a double steps by 1.0.
      {"char g; int f(void) { g++; return g; }", {"load i8", "add i8", "store i8"}},
      {"double g; int f(void) { ++g; return 0; }", {"load f64", "add f64 %1, 1", "store f64"}},
      {"long g; int f(void) { g += 1; return 0; }", {"load i64", "add i64", "store i64"}},
      {"int f(void) { char c = 1; c += 300; return c; }", {"%1 = load i8", "sext %1 to i32", "add i32 %2, 300", "trunc %3 to i8", "store i8 %4"}},
      {"int f(void) { double d = 2; d *= 3; return d; }", {"load f64", "mul f64 %1, 3", "store f64 %2"}},
      // An array member is its address: no load of the whole array.
      {"struct S { char name[8]; int n; }; int f(struct S *s, int i) { return s->name[i]; }",
       {"sext %3 to i64", "mul i64 %4, 1", "add i64 %2, %5", "load i8, i8* %6"}},
      {"int strcmp(const char *, const char *); struct S { int n; char name[8]; };"
       " int f(void) { struct S s; return strcmp(s.name, \"x\"); }",
       {"add i64", ", 4", "call i32 @strcmp(%"}},
      {"int f(void) { int m[2][3]; return *m[1]; }", {"mul i64 1, 12", "add i64", "load i32"}},
  };
  for (const auto& c : cases) {
    Lowered l = lower(c.src);
    ASSERT_EQ(l.error, "") << c.src;
    expect_in_order(function_text(l.text, "f"), c.fragments, c.src);
  }
}

TEST(ExprLowering, BitFields) {
  const OrderCase cases[] = {
      // The read-modify-write touches only the field's bits.
      {"struct B { unsigned a : 4; unsigned f : 3; }; int f(struct B *b) { b->f = 5; return 0; }",
       {"load i32", "and i32 %", ", -113", "and i32 5, 7", "shl i32 %", ", 4", "or i32", "store i32"}},
      // A signed field sign-extends when read.
      {"struct B { int a : 4; int f : 3; }; int f(struct B *b) { return b->f; }",
       {"load i32", "shl i32 %", ", 25", "ashr i32 %", ", 29"}},
      {"struct B { unsigned a : 4; unsigned f : 3; }; int f(struct B *b) { return b->f; }",
       {"lshr i32 %", ", 4", "and i32 %", ", 7"}},
      {"struct B { int a : 4; int f : 3; }; int f(struct B *b) { b->f += 2; b->a++; return 0; }",
       {"ashr i32", "add i32", "and i32", "shl i32", "or i32", "store i32", "ashr i32", "add i32", "or i32",
        "store i32"}},
  };
  for (const auto& c : cases) {
    Lowered l = lower(c.src);
    ASSERT_EQ(l.error, "") << c.src;
    expect_in_order(function_text(l.text, "f"), c.fragments, c.src);
  }
}

TEST(ExprLowering, ConditionsCompareInTheirOwnType) {
  const OrderCase cases[] = {
      {"int f(double d) { return !d; }", {"icmp eq f64 %1, 0"}},
      {"int f(long x) { if (x) return 1; return 0; }", {"icmp ne i64", "br i1 %"}},
      {"int f(double d, long x) { return d && x; }", {"icmp ne f64", "br i1", "icmp ne i64"}},
      {"int f(char *p) { while (p) p = 0; return 0; }", {"icmp ne i8*"}},
  };
  for (const auto& c : cases) {
    Lowered l = lower(c.src);
    ASSERT_EQ(l.error, "") << c.src;
    expect_in_order(function_text(l.text, "f"), c.fragments, c.src);
  }
}

TEST(ExprLowering, CastsPickTheConversionCGives) {
  const OrderCase cases[] = {
      {"int f(double d) { return (int)d; }", {"fptosi %1 to i32"}},
      {"float f(double d) { return (float)d; }", {"trunc %1 to f32"}},
      {"double f(float x) { return (double)x; }", {"sext %1 to f64"}},
      {"long f(unsigned u) { return (long)u; }", {"zext %1 to i64"}},
      {"long f(int i) { return (long)i; }", {"sext %1 to i64"}},
      {"int f(int i) { return (char)i; }", {"trunc %1 to i8", "sext %2 to i32"}},
      {"int *f(void) { return (int *)0; }", {"inttoptr 0 to i32*"}},
      {"long f(char *p) { return (long)p; }", {"ptrtoint %1 to i64"}},
      {"int f(int x) { return (_Bool)x; }", {"icmp ne i32 %1, 0", "zext %2 to i32"}},
      {"double f(int i) { return (double)i; }", {"sitofp %1 to f64"}},
      // A constant cast to the other type of its width takes its value in
      // that type before anything widens, scales or converts it.
      {"long f(void) { return (long)(int)0x80000000u; }", {"sext -2147483648 to i64"}},
      {"long f(void) { return (int)0xffffffffu + 5L; }", {"add i64 -1, 5"}},
      {"int f(int *p) { return p[(int)0xffffffffu]; }", {"mul i64 -1, 4"}},
      {"unsigned long f(void) { return (unsigned)'\\xff'; }", {"ret 4294967295"}},
      {"enum { N = -1 }; long f(void) { long x = (unsigned)N; return x; }", {"store i64 4294967295"}},
      {"double f(void) { return (double)(int)0xffffffffu; }", {"sitofp -1 to f64"}},
      {"double f(void) { return (int)0xffffffffu; }", {"ret -1"}},
  };
  for (const auto& c : cases) {
    Lowered l = lower(c.src);
    ASSERT_EQ(l.error, "") << c.src;
    expect_in_order(function_text(l.text, "f"), c.fragments, c.src);
  }
  // int to unsigned is the same IR type: nothing is emitted.
  Lowered l = lower("unsigned f(int i) { return (unsigned)i; }");
  EXPECT_EQ(function_text(l.text, "f").find("ext"), std::string::npos);
}

TEST(ExprLowering, NamesStringsMembersAndSizeof) {
  const OrderCase cases[] = {
      // Each occurrence of a literal is its own constant.
      {"int puts(const char *); int f(void) { puts(\"a\"); puts(\"a\"); return puts(\"a\"); }",
       {"getelementptr @.str.0", "getelementptr @.str.1", "getelementptr @.str.2"}},
      // A local hides an enumerator, which hides a global.
      {"int K = 7; enum { K2 = 3 }; int f(void) { int K2 = 9; return K2 + K; }", {"load i32", "getglobaladdr @K"}},
      // "." adds the offset even when it is 0; "->" adds nothing for 0.
      {"struct S { int a; int b; }; int f(void) { struct S s; return s.a; }", {"add i64 %0, 0", "load i32"}},
      {"struct S { int a; int b; }; int f(struct S *p) { return p->a + p->b; }",
       {"%1 = load { i32, i32 }*", "%2 = load i32, i32* %1", "add i64 %3, 4"}},
      // sizeof evaluates nothing.
      {"int g(void); long f(void) { int a[5]; return sizeof a + sizeof(g()) + sizeof(short) + sizeof \"ab\"; }",
       {"add i64 20, 4", "add i64 %1, 2", "add i64 %2, 3"}},
  };
  for (const auto& c : cases) {
    Lowered l = lower(c.src);
    ASSERT_EQ(l.error, "") << c.src;
    std::string text = function_text(l.text, "f");
    expect_in_order(l.text.substr(0, l.text.find("define")) + text, c.fragments, c.src);
    EXPECT_EQ(text.find("call i32 @g"), std::string::npos) << c.src;
  }
}

// ---------------------------------------------------------------- errors

TEST(ExprLowering, Errors) {
  struct Case {
    const char* src;
    const char* message;
  };
  const Case cases[] = {
      // (&E, 5++, &(x + 1) and bit-fields wider than 32 bits are refused by the
      // checker before lowering.)
      {"int f(int x) { return x(1); }", "called object is not a function"},
      {"struct S { int a; }; int g(struct S); int f(struct S *s) { return g(*s); }",
       "passing a struct or union by value is not supported"},
      {"struct S { int a; }; struct S g(void); int f(void) { g(); return 0; }",
       "passing a struct or union by value is not supported"},
  };
  for (const auto& c : cases) {
    Lowered l = lower(c.src);
    EXPECT_EQ(l.error, c.message) << c.src;
  }
}

// The parser never builds a compound literal; a tree that holds one still
// gets the lowering's message rather than a crash.
TEST(ExprLowering, CompoundLiteralIsUnsupported) {
  ir::builder::IrBuilder b;
  b.module.functions.push_back(ir::ir::Function{"f", {}, {ir::ir::BasicBlock{"entry", {}, std::nullopt}},
                                                ir::ir::IrType::I32{}, false});
  b.current_function_index = 0;
  b.current_block_index = 0;
  ast::expr::ExprKind::CompoundLiteral lit{ast::types::make_int(ast::types::IntKind::Int), {}};
  ast::expr::Expr e = ast::expr::make_expr(std::move(lit), common::span::Span(3, 9, common::span::FileId(0)));
  auto r = b.lower_expr(e);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "unsupported expression in IR lowering: " + ast::expr::debug(e.kind));
  EXPECT_EQ(r.error().span.start, 3u);
  EXPECT_EQ(r.error().span.end, 9u);
}

// A tree released as it is lowered (each statement, and each chunk of a
// long block's items once walked) gives the IR of a tree kept whole. The
// blocks run over several chunks of items, with declarations that later
// chunks read in the middle and nested long blocks.
TEST(ExprLowering, ReleasedTreeLowersAsKept) {
  std::string src = "int f(int a) { int x = a;";
  for (int part = 0; part < 3; ++part) {
    for (int i = 0; i < 700; ++i) src += " x = x + " + std::to_string(i % 7) + ";";
    src += " int y" + std::to_string(part) + " = x; {";
    for (int i = 0; i < 1200; ++i) src += " x = x - y" + std::to_string(part) + ";";
    src += " int z = x; x = z + 1; }";
  }
  src += " return x + y0 + y1 + y2; }";
  // Long operator chains, whose operands go as they are lowered: taken
  // by a call, a dereference, an index, a comma, a comparison and a
  // conditional, with operands that are chains, calls and shifted
  // literals themselves.
  auto chain = [](const std::string& first, const std::string& link, int links) {
    std::string c = first;
    for (int i = 0; i < links; ++i) c += link + std::to_string(i % 5);
    return c;
  };
  src += " int g(int a, int *p) { int k = f(" + chain("a", " + a * ", 1500) + ");";
  src += " k = *(" + chain("p", " + ", 1200) + ") + (" + chain("1", " << ", 1100) + ");";
  src += " k = (" + chain("p", " - ", 1100) + ")[k] + (" + chain("a", " * ", 1100) + ", k);";
  src += " k = " + chain("k", " + f(k) - (a - k) + ", 1300) + " < a ? " + chain("a", " - ", 1100) + " : k;";
  src += " return " + chain("k", " + ", 2000) + " + (" + chain("a", " & a + ", 1100) + "); }";
  common::diagnostic::DiagnosticEmitter diag;
  auto parsed = parser::parse(src, common::span::FileId(0), diag);
  ASSERT_TRUE(parsed.ok());
  ast::TranslationUnit unit = std::move(parsed.value());
  ASSERT_TRUE(sema::analyze(unit, diag).ok());
  ASSERT_EQ(diag.error_count, 0u);
  auto kept = ir::lower(unit);
  ASSERT_TRUE(kept.ok());
  auto released = ir::lower(std::move(unit));
  ASSERT_TRUE(released.ok());
  EXPECT_EQ(ir::printer::IrPrinter::print_module(released.value()),
            ir::printer::IrPrinter::print_module(kept.value()));
}

// The layouts found for a function are let go once many types have been
// met; a function after that finds the same members at the same offsets
// as in a program of its own. Every type here has its own layout and a
// typedef, so the type names change between the functions too.
TEST(ExprLowering, MemberOffsetsAfterManyTypes) {
  auto type = [](int k) {
    const std::string n = std::to_string(k);
    return "struct s" + n + " { char c[" + std::to_string(k % 13 + 1) + "]; int x; short y; struct s" + n +
           " *next; };\ntypedef struct s" + n + " t" + n + ";\n";
  };
  auto user = [](const std::string& name, int k) {
    const std::string n = std::to_string(k);
    return "int " + name + "(t" + n + " *p) { struct s" + n + " v; p->y = 1; v.x = 2; v.y = 3; return p->next->x + v.y; }\n";
  };
  std::string src;
  for (int k = 0; k < 150; ++k) src += type(k) + user("g" + std::to_string(k), k);
  const int again[] = {0, 7, 70, 149};
  for (int k : again) src += user("h" + std::to_string(k), k);
  Lowered all = lower(src);
  ASSERT_EQ(all.error, "");
  for (int k : again) {
    const std::string name = "h" + std::to_string(k);
    Lowered alone = lower(type(k) + user(name, k));
    ASSERT_EQ(alone.error, "");
    // Block labels are numbered through the whole file.
    const std::regex label("(post_goto)[0-9]+");
    EXPECT_EQ(std::regex_replace(function_text(all.text, name), label, "$1"),
              std::regex_replace(function_text(alone.text, name), label, "$1"));
  }
}

// A struct or union initializes an object of its own type only: one of
// another tag, or a union for a struct, alone or as an item of a list.
TEST(ExprLowering, StructInitializersTakeTheirOwnType) {
  const std::string types =
      "struct P { int x; int y; }; struct Q { long a; long b; long c; }; union U { int x; }; "
      "struct O { struct P p; int k; }; typedef struct P TP; struct P gp; struct Q gq; union U gu; ";
  const std::string bad = "incompatible types in initialization";
  const std::pair<std::string, std::string> cases[] = {
      {"int f(void) { struct P a = gp; struct O o = {a, 1}; struct P v[2] = {gp, a}; TP t = gp; "
       "struct P w = *&gp; return o.k + v[1].x + t.y + w.x; }",
       ""},
      {"int f(void) { struct Q q = gp; return (int)q.c; }", bad},
      {"int f(void) { struct P p = gu; return p.x; }", bad},
      {"int f(void) { union U u = gp; return u.x; }", bad},
      {"int f(void) { struct O o = {gq, 1}; return o.k; }", bad},
      {"int f(void) { struct P v[2] = {gp, gu}; return v[0].x; }", bad},
      {"int f(void) { TP t = gq; return t.x; }", bad},
  };
  for (const auto& [body, error] : cases) EXPECT_EQ(lower(types + body).error, error) << body;
}

}  // namespace
