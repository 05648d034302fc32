// Exact RISC-V 64 text for the rules the golden tests do not reach: the
// calling convention's corners, far branches, large offsets, missing values.
#include <gtest/gtest.h>

#include "codegen/codegen.h"
#include "ir_fixture.h"

using namespace cgtest;

// A refused module is recorded as a failure here and yields an empty string, so the caller's line
// checks still run.
static std::string gen(const Fn& f) {
  auto r = codegen::generate(module_of({f.f}), codegen::Target::Riscv64);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().to_string());
  return r.ok() ? *r : "";
}

// The text argument is expanded twice, so a call such as gen(g) is made again for the failure
// message.
#define EXPECT_LINES(text, ...) EXPECT_TRUE(has_lines(text, {__VA_ARGS__})) << text

TEST(RiscvFunction, ParametersByClass) {
  // Nine doubles and nine longs: the ninth double takes the next free
  // integer register, which leaves the last two longs to the stack.
  std::vector<IrType> params(9, f64());
  for (int i = 0; i < 9; ++i) params.push_back(i64());
  Fn f("f", params, voidt());
  for (auto& p : f.f.params) f.alloca_(p.second);
  f.ret();
  std::string s = gen(f);
  // Slots start at -24(s0) and go down by 8, so the eighth double is at -24 - 7 * 8 = -80. The
  // ninth takes a0, which moves the first long to a1.
  EXPECT_LINES(s, "fsd\tfa7, -80(s0)", "sd\ta0, -88(s0)", "sd\ta1, -96(s0)");
  EXPECT_LINES(s, "sd\ta7, -144(s0)", "ld\tt0, 0(s0)", "sd\tt0, -152(s0)", "ld\tt0, 8(s0)", "sd\tt0, -160(s0)");

  // A float parameter's slot holds 4 bytes of single precision.
  Fn g("g", std::vector<IrType>(10, f32()), voidt());
  for (auto& p : g.f.params) g.alloca_(p.second);
  g.ret();
  EXPECT_LINES(gen(g), "fsw\tfa7, -80(s0)", "sw\ta0, -88(s0)", "sw\ta1, -96(s0)");
}

TEST(RiscvFunction, CallArgumentsByClass) {
  Fn f("main");
  std::vector<Operand> doubles;
  for (int i = 0; i < 10; ++i) doubles.push_back(cf(0.5));
  f.call(voidt(), "nine", doubles);
  // Every floating argument of a variadic call in integer registers.
  Operand s = f.str(0);
  f.call(i32(), "printf", {s, cf(1.5), c(2)}, true);
  f.ret(c(0));
  std::string t = gen(f);
  // Ten doubles fill fa0 to fa7, then a0 and a1, where fmv.x.d moves the bits unconverted. Equal
  // constants share the pool entry .LCf_0.
  EXPECT_LINES(t, "fld\tfa7, 0(t6)", "la\tt6, .LCf_0", "fld\tft0, 0(t6)", "fmv.x.d\ta0, ft0", "la\tt6, .LCf_0",
               "fld\tft0, 0(t6)", "fmv.x.d\ta1, ft0", "call\tnine");
  EXPECT_LINES(t, "la\ta0, .LC0", "la\tt6, .LCf_1", "fld\tft0, 0(t6)", "fmv.x.d\ta1, ft0", "li\ta2, 2",
               "call\tprintf");
}

TEST(RiscvFunction, SinglePrecisionValues) {
  Fn f("f", {f32()}, f32());
  Operand p = f.alloca_(f32());
  Operand v = f.load(f32(), p);
  Operand r = f.call(f32(), "sqrtf", {v});
  f.store(f32(), r, p);
  f.ret(r);
  // A float value sits in its slot as a double: the load and the call result widen, while the
  // argument, the store and the return value narrow again.
  EXPECT_LINES(gen(f), "flw\tft0, -24(s0)", "fcvt.d.s\tft0, ft0", "fsd\tft0, -32(s0)", "fld\tfa0, -32(s0)",
               "fcvt.s.d\tfa0, fa0", "call\tsqrtf", "fcvt.d.s\tfa0, fa0", "fsd\tfa0, -40(s0)", "fld\tft0, -40(s0)",
               "fcvt.s.d\tft0, ft0", "fsw\tft0, -24(s0)", "fld\tfa0, -40(s0)", "fcvt.s.d\tfa0, fa0");
}

TEST(RiscvFunction, ConditionsAtTheirWidthOverSkipLabels) {
  Fn f("f", {i32()});
  Operand p = f.alloca_(i32());
  Operand v = f.load(i32(), p);
  f.condbr(v, "a", "b");
  f.block("a");
  Operand d = f.load(f64(), p);
  f.condbr(d, "b", "a");
  f.block("b");
  f.ret(c(0));
  std::string s = gen(f);
  // sext.w makes the test depend on the low 32 bits alone. The inverted branch skips over a "j"
  // because a conditional branch reaches about 4 KiB.
  EXPECT_LINES(s, "ld\tt0, -32(s0)", "sext.w\tt0, t0", "beqz\tt0, .L.sk0", "j\t.Lf.a", ".L.sk0:", "j\t.Lf.b");
  // feq.d gives 1 for a value equal to zero and 0 for a NaN, so a NaN goes to the true target.
  EXPECT_LINES(s, "fld\tft0, -40(s0)", "fcvt.d.l\tft1, zero", "feq.d\tt0, ft0, ft1", "bnez\tt0, .L.sk1", "j\t.Lf.b",
               ".L.sk1:", "j\t.Lf.a");
}

TEST(RiscvFunction, FarJumpsGoThroughT0) {
  // Long enough that "j" might not reach across it.
  Fn f("long_one");
  Operand p = f.alloca_(i64());
  for (int i = 0; i < 6000; ++i) f.store(i64(), c(i), p);
  f.condbr(f.load(i64(), p), "a", "b");
  f.block("a");
  f.br("b");
  f.block("b");
  f.ret(c(1));
  std::string s = gen(f);
  // "jump" overwrites t0, so it has to come after the condition in t0 has been tested.
  EXPECT_LINES(s, "ld\tt0, -32(s0)", "beqz\tt0, .L.sk0", "jump\t.Llong_one.a, t0", ".L.sk0:",
               "jump\t.Llong_one.b, t0", ".Llong_one.a:", "jump\t.Llong_one.b, t0", ".Llong_one.b:");
  // Even the short hop from block a to block b takes the long form.
  EXPECT_EQ(s.find("\tj\t"), std::string::npos);
}

TEST(RiscvFunction, LargeOffsetsThroughT6) {
  Fn f("f");
  f.alloca_(IrType::array(i8(), 4000));
  Operand p = f.alloca_(i64());
  Operand v = f.load(i64(), p);
  f.ret(v);
  // The pointer slot is at -16 - 4000 - 8 = -4024, outside the immediate range of -2048 to 2047,
  // so the address is built in t6.
  EXPECT_LINES(gen(f), "li\tt6, -4024", "add\tt6, s0, t6", "ld\tt0, 0(t6)", "li\tt6, -4032", "add\tt6, s0, t6",
               "sd\tt0, 0(t6)");
}

TEST(RiscvFunction, FloatConstantKeepsTheIntegerOperand) {
  Fn f("f", {i64()}, i64());
  Operand p = f.alloca_(i64());
  Operand v = f.load(i64(), p);
  f.ret(f.bin(BinOpKind::Add, i64(), v, cf(2.5)));
  // The constant goes through t6 and ft0 and is cut to 2 in t1, leaving the loaded operand in t0
  // intact.
  EXPECT_LINES(gen(f), "ld\tt0, -32(s0)", "la\tt6, .LCf_0", "fld\tft0, 0(t6)", "fcvt.l.d\tt1, ft0, rtz");
}

TEST(RiscvFunction, FloatToIntegerOverflowGivesTheLowestValue) {
  Fn f("f", {f64()}, i64());
  Operand p = f.alloca_(f64());
  Operand v = f.load(f64(), p);
  f.ret(f.conv<K::FPToSI>(i64(), v));
  // fcvt.l.d saturates at 2^63 - 1. Adding 1 wraps just that value, so slt gives 1 and the sum
  // becomes -2^63; other results have 0 added.
  EXPECT_LINES(gen(f), "fcvt.l.d\tt0, ft0, rtz", "addi\tt6, t0, 1", "slt\tt6, t6, t0", "add\tt0, t0, t6");
}

TEST(RiscvFunction, MissingValueIsAnError) {
  Fn f("f");
  f.condbr(Operand::value(42), "a", "a");
  auto r = codegen::generate(module_of({f.f}), codegen::Target::Riscv64);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().to_string(), "Codegen error: value %42 is used but never defined in function 'f'");
}

TEST(RiscvFunction, StackFrameTooLarge) {
  Fn f("big");
  // The array is 16 bytes short of 2^31, and the 16 bytes above the first slot make up the
  // difference.
  f.alloca_(IrType::array(i8(), (1ull << 31) - 16));
  f.ret(c(0));
  auto r = codegen::generate(module_of({f.f}), codegen::Target::Riscv64);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().to_string(), "Codegen error: stack frame too large in function 'big'");
}
