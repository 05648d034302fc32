// Exact AArch64 text for the frame, parameters, terminators and instruction
// selection, on IR built by hand (forms the C front end rarely or never
// produces included).
#include <gtest/gtest.h>

#include "codegen/aarch64/codegen.h"
#include "codegen/codegen.h"
#include "ir_fixture.h"

using namespace cgtest;

// Wraps the function in a module of its own. A refusal by the back end fails the test here and
// yields an empty string, so the caller's line checks go on without touching a missing result.
static std::string gen(const Fn& f) {
  auto r = codegen::generate(module_of({f.f}), codegen::Target::Aarch64);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().to_string());
  return r.ok() ? *r : "";
}

// The reverse of gen: success is the failure here, and the message comes back as text so that
// tests can compare it in full, function name included.
static std::string gen_error(const Fn& f) {
  auto r = codegen::generate(module_of({f.f}), codegen::Target::Aarch64);
  EXPECT_FALSE(r.ok());
  return r.ok() ? "" : r.error().to_string();
}

// The text argument is expanded twice, once for the check and once for the failure message, so
// pass an expression that can be evaluated again, as gen(f) can.
#define EXPECT_LINES(text, ...) EXPECT_TRUE(has_lines(text, {__VA_ARGS__})) << text

TEST(A64Function, MainReturnsZero) {
  Fn f("main");
  f.ret(c(0));
  // With no locals the frame is just 16 bytes for the saved x29 and x30. x29 is set to sp plus the
  // frame size, which is the caller's sp; stack parameters are later read from there.
  EXPECT_EQ(gen(f),
            "\t.text\n\t.globl\tmain\nmain:\n\tsub\tsp, sp, #16\n\tstr\tx30, [sp, #8]\n\tstr\tx29, [sp, #0]\n"
            "\tadd\tx29, sp, #16\n\tmov\tx0, #0\n\tldr\tx30, [sp, #8]\n\tldr\tx29, [sp, #0]\n\tadd\tsp, sp, #16\n"
            "\tret\n\n\t.section .note.GNU-stack,\"\",@progbits\n");
}

TEST(A64Function, FrameTotalsAroundTheImmediateLimit) {
  // The frame is the array plus 16 bytes for the two saved registers, so the sizes below give
  // totals of 4080, 4096, 4112 and 40016.
  auto frame = [](uint64_t bytes) {
    Fn f("f");
    f.alloca_(IrType::array(i8(), bytes));
    f.ret();
    return gen(f);
  };
  EXPECT_LINES(frame(4064), "sub\tsp, sp, #4080", "str\tx30, [sp, #4072]", "str\tx29, [sp, #4064]",
               "add\tx29, sp, #4080");
  // 4096 is one more than a plain 12-bit immediate holds, so the total goes through x11. The saves
  // at 4088 and 4080 are still written directly, because an 8-byte access scales its offset and
  // reaches 32760.
  EXPECT_LINES(frame(4080), "mov\tx11, #4096", "sub\tsp, sp, x11", "str\tx30, [sp, #4088]", "str\tx29, [sp, #4080]",
               "mov\tx11, #4096", "add\tx29, sp, x11");
  EXPECT_LINES(frame(4096), "mov\tx11, #4112", "sub\tsp, sp, x11", "str\tx30, [sp, #4104]", "str\tx29, [sp, #4096]",
               "mov\tx11, #4112", "add\tx29, sp, x11", "ldr\tx30, [sp, #4104]", "ldr\tx29, [sp, #4096]",
               "mov\tx11, #4112", "add\tsp, sp, x11", "ret");
  // Saves beyond a scaled offset's reach are addressed through x11.
  EXPECT_LINES(frame(40000), "mov\tx11, #40016", "sub\tsp, sp, x11", "mov\tx11, #40008", "add\tx11, sp, x11",
               "str\tx30, [x11]", "mov\tx11, #40000", "add\tx11, sp, x11", "str\tx29, [x11]");
}

TEST(A64Function, StackFrameTooLarge) {
  Fn f("big");
  f.alloca_(IrType::array(i8(), 1ull << 31));
  f.ret(c(0));
  EXPECT_EQ(gen_error(f), "Codegen error: stack frame too large in function 'big'");
  Fn g("edge");
  // 0x7FFFFFF0 fits in a signed 32-bit number by itself; the 16 bytes for the saved registers
  // bring the total to exactly 2^31, so the limit has to be checked on the sum and not on the
  // slots alone.
  g.alloca_(IrType::array(i8(), 0x7FFFFFF0));
  g.ret(c(0));
  EXPECT_EQ(gen_error(g), "Codegen error: stack frame too large in function 'edge'");
}

TEST(A64Function, ParameterStores) {
  // (double, int, double, long): separate integer and floating counters.
  Fn f("f", {f64(), i32(), f64(), i64()}, voidt());
  // Each parameter gets an alloca in order, and the prologue stores the parameters into these
  // slots. Even the i32 takes 8 bytes, so the four slots end at 32 and the frame is 48.
  for (auto& p : f.f.params) f.alloca_(p.second);
  f.ret();
  EXPECT_LINES(gen(f), "add\tx29, sp, #48", "str\td0, [sp, #0]", "str\tx0, [sp, #8]", "str\td1, [sp, #16]",
               "str\tx1, [sp, #24]", "ldr\tx30, [sp, #40]");

  // Ten longs and nine doubles: the stack words in parameter order over
  // both classes.
  std::vector<IrType> ps(10, i64());
  for (int i = 0; i < 9; ++i) ps.push_back(f64());
  Fn g("g", ps, voidt());
  for (auto& p : g.f.params) g.alloca_(p.second);
  g.ret();
  std::string gt = gen(g);
  // Eight longs use up x0 to x7, so the ninth and tenth are read from x29 at 0 and 8. The ninth
  // double follows at 16, after both longs, and lands in slot 80 + 8 * 8 = 144.
  EXPECT_LINES(gt, "str\tx7, [sp, #56]", "ldr\tx9, [x29, #0]", "str\tx9, [sp, #64]", "ldr\tx9, [x29, #8]",
               "str\tx9, [sp, #72]", "str\td0, [sp, #80]");
  EXPECT_LINES(gt, "str\td7, [sp, #136]", "ldr\tx9, [x29, #16]", "str\tx9, [sp, #144]");

  // A float parameter arrives in single precision and its slot holds the
  // 4-byte float.
  Fn h("h", std::vector<IrType>(9, f32()), voidt());
  for (auto& p : h.f.params) h.alloca_(p.second);
  h.ret();
  // The ninth float is moved as 4 raw bytes through w9, with no conversion, since both the stack
  // word and the slot hold single precision.
  EXPECT_LINES(gen(h), "str\ts7, [sp, #56]", "ldr\tw9, [x29, #0]", "str\tw9, [sp, #64]");

  // A parameter without an alloca result still takes its register, so the
  // next one of its class is not shifted.
  Fn k("k", {i64(), f64(), i64(), f64()}, voidt());
  // These two have no result and get no slot, yet they stand for the first long and the first
  // double. The named allocas after them therefore receive x1 and d1, in slots 0 and 8, and the
  // frame is only 32 bytes.
  k.f.blocks[0].instructions.push_back(Instruction{std::nullopt, K::Alloca{i64()}});
  k.f.blocks[0].instructions.push_back(Instruction{std::nullopt, K::Alloca{f64()}});
  k.alloca_(i64());
  k.alloca_(f64());
  k.ret();
  EXPECT_LINES(gen(k), "add\tx29, sp, #32", "str\tx1, [sp, #0]", "str\td1, [sp, #8]", "ldr\tx30, [sp, #24]");
}

TEST(A64Function, BlocksAndTerminators) {
  Fn f("f", {i32()});
  // The numbers at the line ends are the slot offsets of the results, and the expected text below
  // depends on them. Adding an instruction here shifts each later offset.
  Operand p = f.alloca_(i32());                                // 0
  Operand v = f.load(i32(), p);                                // 8
  Operand t = f.cmp(CmpPredicate::Slt, i32(), v, c(10));       // 16
  Operand l = f.conv<K::SExt>(i64(), v);                       // 24
  f.condbr(t, "then", "else");
  f.block("then");
  f.condbr(v, "else", "end");  // an i32 condition is tested as 4 bytes
  f.block("else");
  Operand d = f.load(f64(), p);  // 32
  f.condbr(d, "end", "wide");
  f.block("wide");
  f.condbr(l, "end", "end");
  f.block("end");
  f.f.blocks.back().terminator = Terminator::Unreachable{};
  std::string s = gen(f);
  // The i32 is sign-extended as it is loaded, and its slot then holds all 8 bytes. The comparison
  // reads w9 and w10, so it sees only the 32 bits of its type.
  EXPECT_LINES(s, "ldrsw\tx9, [sp, #0]", "str\tx9, [sp, #8]", "ldr\tx9, [sp, #8]", "mov\tx10, #10", "cmp\tw9, w10",
               "cset\tx9, lt", "str\tx9, [sp, #16]");
  // A comparison result is tested as a single byte, hence the uxtb, while the i32 condition goes
  // to cbnz as w9 directly.
  EXPECT_LINES(s, "ldr\tx9, [sp, #16]", "uxtb\tw9, w9", "cbnz\tw9, .Lf.then", "b\t.Lf.else", ".Lf.then:",
               "ldr\tx9, [sp, #8]", "cbnz\tw9, .Lf.else", "b\t.Lf.end", ".Lf.else:");
  // A floating condition: non-zero or NaN is true.
  EXPECT_LINES(s, "ldr\td16, [sp, #0]", "str\td16, [sp, #32]", "ldr\td16, [sp, #32]", "mov\tx9, #0",
               "scvtf\td17, x9", "fcmp\td16, d17", "cset\tx9, ne", "cbnz\tx9, .Lf.end", "b\t.Lf.wide");
  // Both branches are written even when the two targets are the same block. The i64 condition is
  // tested in x9, all 64 bits, and the unreachable end becomes a trapping udf.
  EXPECT_LINES(s, ".Lf.wide:", "ldr\tx9, [sp, #24]", "cbnz\tx9, .Lf.end", "b\t.Lf.end", ".Lf.end:", "udf\t#0");
}

TEST(A64Function, FarConditionalBranchesHopOverAnUnconditionalOne) {
  // Long enough that cbnz might not reach across it.
  Fn f("long_one");
  Operand p = f.alloca_(i64());
  // Block "a" follows directly after the branch, so it is the length of the function, not the
  // distance to the target, that selects the long form.
  for (int i = 0; i < 6000; ++i) f.store(i64(), c(i), p);
  f.condbr(f.load(i64(), p), "a", "b");
  f.block("a");
  f.ret(c(1));
  f.block("b");
  f.condbr(f.cmp(CmpPredicate::Eq, i32(), c(1), c(2)), "a", "b");
  std::string s = gen(f);
  // The test is inverted: cbz skips the unconditional branch when the condition is false, and b,
  // with its far longer reach, carries the true case. The hop labels are numbered within the
  // function, so the second branch uses .1.
  EXPECT_LINES(s, "cbz\tx9, .Llong_one.0", "b\t.Llong_one.a", ".Llong_one.0:", "b\t.Llong_one.b");
  EXPECT_LINES(s, "uxtb\tw9, w9", "cbz\tw9, .Llong_one.1", "b\t.Llong_one.a", ".Llong_one.1:", "b\t.Llong_one.b");
  // The form is chosen for the whole function, so no short cbnz may appear even where its target
  // is close.
  EXPECT_EQ(s.find("cbnz"), std::string::npos);
}

TEST(A64Function, UndefinedValueIsAnError) {
  Fn f("f");
  // The first case reaches the undefined value through a terminator and the second through an
  // instruction operand; both must stop with an error instead of reading some slot.
  f.condbr(Operand::value(42), "a", "a");
  EXPECT_EQ(gen_error(f), "Codegen error: value %42 is used but never defined in function 'f'");
  Fn g("g", {}, f64());
  g.bin(BinOpKind::Add, f64(), Operand::value(7), cf(1.0));
  EXPECT_EQ(gen_error(g), "Codegen error: value %7 is used but never defined in function 'g'");
}

TEST(A64Function, FunctionByFunctionThenPreludeAndPool) {
  // A streaming caller: functions first, the prelude placed before them,
  // the pool last; together the same text as the whole module.
  Fn a("a", {}, f64());
  a.ret(a.bin(BinOpKind::Add, f64(), a.str(0), cf(2.5)));
  Fn b("b", {}, f64());
  b.ret(cf(2.5));
  Module m = module_of({a.f, b.f}, {StringConstant{"s", 0}});
  auto whole = codegen::generate(m, codegen::Target::Aarch64);
  ASSERT_TRUE(whole.ok());
  auto cg = codegen::aarch64::Aarch64Codegen::create();
  // Generating the functions first also collects their floating constants, which is why the pool
  // can be written only after the last function.
  ASSERT_TRUE(cg.generate_function(m.functions[0]).ok());
  ASSERT_TRUE(cg.generate_function(m.functions[1]).ok());
  // take() hands over the text so far and leaves the buffer empty. Without that the prelude string
  // would start with the function bodies again and the joined text could not match.
  std::string body = cg.output.take();
  cg.generate_prelude(m);
  std::string prelude = cg.output.take();
  cg.generate_module_end();
  EXPECT_EQ(prelude + body + cg.output.take(), *whole);
  // This number is the bit pattern of the double 2.5, 0x4004000000000000. Both functions use 2.5
  // and share the single entry, so a second label must not exist.
  EXPECT_LINES(*whole, ".LCf_0:", ".xword 4612811918334230528");
  EXPECT_EQ(whole->find(".LCf_1"), std::string::npos);
}

TEST(A64Select, IntegerArithmetic) {
  // Operands in slots 0 and 8, result at 16.
  auto seq = [](BinOpKind op, IrType t) {
    // The operands come from calls so that they are values in slots; constants would be formed as
    // immediates and give different text.
    Fn f("f");
    Operand a = f.call(t, "x", {});
    Operand b = f.call(t, "y", {});
    f.bin(op, t, a, b);
    return gen(f);
  };
  EXPECT_LINES(seq(BinOpKind::Add, i32()), "ldr\tx9, [sp, #0]", "ldr\tx10, [sp, #8]", "add\tw9, w9, w10",
               "str\tx9, [sp, #16]");
  // A pointer is added in the x registers, since w registers would cut the address to 32 bits.
  EXPECT_LINES(seq(BinOpKind::Add, ptr(i8())), "add\tx9, x9, x10");
  EXPECT_LINES(seq(BinOpKind::SDiv, i32()), "sdiv\tw9, w9, w10", "str\tx9, [sp, #16]");
  // There is no remainder instruction, so it is computed as a - (a / b) * b. For -7 and 3 the
  // quotient is -2 and msub gives -7 + 6 = -1, with the sign of the dividend.
  EXPECT_LINES(seq(BinOpKind::SRem, i64()), "sdiv\tx11, x9, x10", "msub\tx9, x11, x10, x9", "str\tx9, [sp, #16]");
  EXPECT_LINES(seq(BinOpKind::UDiv, i32()), "udiv\tw9, w9, w10");
  EXPECT_LINES(seq(BinOpKind::URem, i64()), "udiv\tx11, x9, x10", "msub\tx9, x11, x10, x9");
  EXPECT_LINES(seq(BinOpKind::LShr, i64()), "lsr\tx9, x9, x10");
  EXPECT_LINES(seq(BinOpKind::AShr, i32()), "asr\tw9, w9, w10");
  // Xor needs no extension for i16: the low 16 bits of the result depend only on the low 16 bits
  // of the operands.
  EXPECT_LINES(seq(BinOpKind::Xor, i16()), "eor\tw9, w9, w10");
  // Narrow operands are extended before a division or right shift reads
  // all 32 bits; a shift count is left alone.
  EXPECT_LINES(seq(BinOpKind::SDiv, i8()), "sxtb\tw9, w9", "sxtb\tw10, w10", "sdiv\tw9, w9, w10");
  EXPECT_LINES(seq(BinOpKind::AShr, i16()), "ldr\tx10, [sp, #8]", "sxth\tw9, w9", "asr\tw9, w9, w10");
  EXPECT_LINES(seq(BinOpKind::URem, i8()), "uxtb\tw9, w9", "uxtb\tw10, w10", "udiv\tw11, w9, w10",
               "msub\tw9, w11, w10, w9");
  EXPECT_LINES(seq(BinOpKind::LShr, i16()), "ldr\tx10, [sp, #8]", "uxth\tw9, w9", "lsr\tw9, w9, w10");
}

TEST(A64Select, FloatArithmeticAndUnsupportedOps) {
  Fn f("f", {}, f64());
  // The two constants take different routes: 1.5 is read from the pool, while the integer 2 is
  // moved to x9 and converted with scvtf.
  Operand x = f.bin(BinOpKind::Mul, f64(), cf(1.5), c(2));
  f.ret(x);
  EXPECT_LINES(gen(f), "adrp\tx9, .LCf_0", "add\tx9, x9, :lo12:.LCf_0", "ldr\td16, [x9]", "mov\tx9, #2",
               "scvtf\td17, x9", "fmul\td16, d16, d17", "str\td16, [sp, #0]", "ldr\td0, [sp, #0]");
  Fn g("g", {}, f64());
  g.bin(BinOpKind::SRem, f64(), cf(1.5), cf(2.5));
  EXPECT_EQ(gen_error(g), "Codegen error: floating-point 'srem' is not supported in function 'g'");
}

TEST(A64Select, Comparisons) {
  auto seq = [](CmpPredicate p, IrType t) {
    Fn f("f");
    Operand a = f.call(t, "x", {});
    Operand b = f.call(t, "y", {});
    f.cmp(p, t, a, b);
    return gen(f);
  };
  EXPECT_LINES(seq(CmpPredicate::Slt, i32()), "cmp\tw9, w10", "cset\tx9, lt", "str\tx9, [sp, #16]");
  EXPECT_LINES(seq(CmpPredicate::Slt, i64()), "cmp\tx9, x10", "cset\tx9, lt");
  EXPECT_LINES(seq(CmpPredicate::Ult, i32()), "cset\tx9, lo");
  EXPECT_LINES(seq(CmpPredicate::Ule, i64()), "cset\tx9, ls");
  EXPECT_LINES(seq(CmpPredicate::Ugt, ptr(i8())), "cmp\tx9, x10", "cset\tx9, hi");
  EXPECT_LINES(seq(CmpPredicate::Uge, i32()), "cset\tx9, hs");
  // Narrow operands compare as their own width's values.
  EXPECT_LINES(seq(CmpPredicate::Sgt, i8()), "sxtb\tw9, w9", "sxtb\tw10, w10", "cmp\tw9, w10", "cset\tx9, gt");
  // For equality either extension would do as long as both sides get the same one; it only has to
  // remove whatever the slots hold above bit 15.
  EXPECT_LINES(seq(CmpPredicate::Eq, i16()), "uxth\tw9, w9", "uxth\tw10, w10", "cmp\tw9, w10", "cset\tx9, eq");
  // Floating comparisons are false on a NaN operand, except ne; the
  // unsigned predicates order doubles like the signed ones.
  EXPECT_LINES(seq(CmpPredicate::Slt, f64()), "ldr\td16, [sp, #0]", "ldr\td17, [sp, #8]", "fcmp\td16, d17",
               "cset\tx9, mi", "str\tx9, [sp, #16]");
  // ls is true when C is clear or Z is set, and an unordered result sets C and clears Z, so NaN
  // gives false. le would give true.
  EXPECT_LINES(seq(CmpPredicate::Sle, f64()), "cset\tx9, ls");
  EXPECT_LINES(seq(CmpPredicate::Sgt, f32()), "cset\tx9, gt");
  EXPECT_LINES(seq(CmpPredicate::Sge, f64()), "cset\tx9, ge");
  EXPECT_LINES(seq(CmpPredicate::Ne, f64()), "cset\tx9, ne");
  EXPECT_LINES(seq(CmpPredicate::Ult, f64()), "cset\tx9, mi");
  EXPECT_LINES(seq(CmpPredicate::Uge, f64()), "cset\tx9, ge");
}

TEST(A64Select, LoadsAndStoresMoveTheirOwnBytes) {
  Fn f("f");
  // The offsets at the line ends are stack slots. Storing to arr and fl can address sp directly,
  // while p is a pointer value, so each access through it first loads the address into x10.
  Operand arr = f.alloca_(IrType::array(i32(), 2));  // 0
  Operand p = f.call(ptr(i8()), "p", {});            // 8
  Operand fl = f.alloca_(f32());                      // 16
  f.store(i32(), c(5), arr);
  f.store(i8(), c(1), arr);
  f.store(i16(), c(2), p);
  f.store(i64(), arr, p);
  f.store(f32(), cf(0.5), fl);
  f.store(f64(), cf(0.5), p);
  f.load(i8(), p);                                    // 24
  f.load(i16(), arr);                                 // 32
  f.load(i32(), p);                                   // 40
  f.load(f32(), fl);                                  // 48
  f.load(f64(), p);                                   // 56
  f.load(ptr(i8()), arr);                             // 64
  f.store(i32(), cf(-2.5), arr);
  std::string s = gen(f);
  // Storing arr as a value writes its address, which is sp itself for slot 0. The constant 0.5 is
  // one pool entry kept as a double, and the f32 store narrows it with fcvt before writing 4
  // bytes.
  EXPECT_LINES(s, "mov\tx9, #5", "str\tw9, [sp, #0]", "mov\tx9, #1", "strb\tw9, [sp, #0]", "mov\tx9, #2",
               "ldr\tx10, [sp, #8]", "strh\tw9, [x10]", "mov\tx9, sp", "ldr\tx10, [sp, #8]", "str\tx9, [x10]",
               "adrp\tx9, .LCf_0", "add\tx9, x9, :lo12:.LCf_0", "ldr\td16, [x9]", "fcvt\ts16, d16",
               "str\ts16, [sp, #16]", "adrp\tx9, .LCf_0");
  // The i8 and i16 loads zero-extend, the i32 load sign-extends, and the f32 load is widened,
  // because a floating value is held in its slot as a double.
  EXPECT_LINES(s, "ldr\td16, [x9]", "ldr\tx10, [sp, #8]", "str\td16, [x10]", "ldr\tx10, [sp, #8]",
               "ldrb\tw9, [x10]", "str\tx9, [sp, #24]", "ldrh\tw9, [sp, #0]", "str\tx9, [sp, #32]",
               "ldr\tx10, [sp, #8]", "ldrsw\tx9, [x10]", "str\tx9, [sp, #40]", "ldr\ts16, [sp, #16]",
               "fcvt\td16, s16", "str\td16, [sp, #48]", "ldr\tx10, [sp, #8]", "ldr\td16, [x10]",
               "str\td16, [sp, #56]", "ldr\tx9, [sp, #0]", "str\tx9, [sp, #64]");
  // A floating constant stored as an integer is its value toward zero.
  EXPECT_LINES(s, "mov\tx9, #-2", "str\tw9, [sp, #0]");

  // Whole aggregates are copied through their slots, piece by piece.
  IrType pair = IrType::structure({i64(), i64()});
  Fn g("g");
  Operand from = g.alloca_(pair);  // 0
  Operand to = g.alloca_(pair);    // 16
  Operand v = g.load(pair, from);  // 32, 16 bytes
  g.store(pair, v, to);
  // The two allocas and the loaded value take 16 bytes each, and the saved registers make it 64.
  // The load copies into slot 32 and the store copies from there, so v keeps its contents if
  // "from" is changed in between.
  EXPECT_LINES(gen(g), "sub\tsp, sp, #64", "str\tx30, [sp, #56]", "str\tx29, [sp, #48]", "add\tx29, sp, #64",
               "ldr\tx9, [sp, #0]", "str\tx9, [sp, #32]", "ldr\tx9, [sp, #8]", "str\tx9, [sp, #40]",
               "ldr\tx9, [sp, #32]", "str\tx9, [sp, #16]", "ldr\tx9, [sp, #40]", "str\tx9, [sp, #24]");
  Fn h("h");
  Operand hp = h.call(ptr(i8()), "p", {});                         // 0
  Operand q = h.load(IrType::array(i8(), 7), hp);                  // 8
  h.store(IrType::array(i8(), 7), q, h.call(ptr(i8()), "p", {}));  // 16
  h.store(IrType::array(i8(), 7), c(0x0102030405060708), hp);
  std::string ht = gen(h);
  // Seven bytes are split into 4, 2 and 1 at offsets 0, 4 and 6, so nothing past the end of the
  // array is read or written.
  EXPECT_LINES(ht, "ldr\tx10, [sp, #0]", "ldr\tw9, [x10]", "str\tw9, [sp, #8]", "ldrh\tw9, [x10, #4]",
               "strh\tw9, [sp, #12]", "ldrb\tw9, [x10, #6]", "strb\tw9, [sp, #14]");
  // The constant is cut up in little-endian order: the low word 0x05060708 comes from 1800 and
  // 1286, the next half is 0x0304 = 772, and then the byte 2. The top byte 0x01 is dropped because
  // the array has only 7 bytes.
  EXPECT_LINES(ht, "ldr\tx10, [sp, #0]", "movz\tx9, #1800", "movk\tx9, #1286, lsl #16", "str\tw9, [x10]", "mov\tx9, #772",
               "strh\tw9, [x10, #4]", "mov\tx9, #2", "strb\tw9, [x10, #6]");
  // Aggregates passed or returned by value are refused, not miscompiled.
  g.call(i32(), "use", {v});
  EXPECT_EQ(gen_error(g), "Codegen error: passing a 16-byte argument to 'use' is not supported in function 'g'");
  Fn k("k", {pair}, voidt());
  EXPECT_EQ(gen_error(k), "Codegen error: the 16-byte parameter 'p0' is not supported in function 'k'");
}

TEST(A64Select, SlotsBeyondTheScaledOffset) {
  Fn f("f");
  f.alloca_(IrType::array(i8(), 40000));
  // An i8 still takes 8 bytes of frame, so the word after it starts at 40008.
  Operand b = f.alloca_(i8());   // 40000
  Operand w = f.alloca_(i32());  // 40008
  Operand v = f.load(i8(), b);   // 40016
  f.store(i32(), v, w);
  f.load(f32(), w);              // 40024
  std::string s = gen(f);
  // Every access forms its address in x11 anew, even when the same slot was used just before. The
  // value stays in x9, so the two never collide.
  EXPECT_LINES(s, "mov\tx11, #40000", "add\tx11, sp, x11", "ldrb\tw9, [x11]", "mov\tx11, #40016",
               "add\tx11, sp, x11", "str\tx9, [x11]", "mov\tx11, #40016", "add\tx11, sp, x11", "ldr\tx9, [x11]",
               "mov\tx11, #40008", "add\tx11, sp, x11", "str\tw9, [x11]", "mov\tx11, #40008", "add\tx11, sp, x11",
               "ldr\ts16, [x11]", "fcvt\td16, s16");
  // A byte still reaches 4095 directly, a word 16380.
  Fn g("g");
  g.alloca_(IrType::array(i8(), 4088));
  // The first array ends at 4088, which a byte offset can still hold. The second array then pushes
  // c2 to 4088 + 8 + 16 = 4112, past the limit of 4095.
  Operand c1 = g.alloca_(i8());  // 4088
  g.store(i8(), c(1), c1);
  g.alloca_(IrType::array(i8(), 16));
  Operand c2 = g.alloca_(i8());  // 4112
  g.store(i8(), c(1), c2);
  std::string gs = gen(g);
  EXPECT_LINES(gs, "strb\tw9, [sp, #4088]");
  EXPECT_LINES(gs, "mov\tx11, #4112", "add\tx11, sp, x11", "strb\tw9, [x11]");
}

TEST(A64Select, Calls) {
  auto call_text = [](std::vector<Operand> args, IrType ret = i32()) {
    Fn f("f");
    f.call(ret, "callee", std::move(args));
    return gen(f);
  };
  std::vector<Operand> eight;
  for (int i = 1; i <= 8; ++i) eight.push_back(c(i));
  std::string t8 = call_text(eight);
  // The result slot takes 8 bytes and the saves 16; the sum of 24 is rounded up to 32, because sp
  // must stay a multiple of 16.
  EXPECT_LINES(t8, "add\tx29, sp, #32", "mov\tx0, #1", "mov\tx1, #2");
  EXPECT_LINES(t8, "mov\tx7, #8", "bl\tcallee", "str\tx0, [sp, #0]");
  // Eight integers fit in x0 to x7, so sp must not be lowered for the call. The prologue subtracts
  // 32, so this search can't match it by accident.
  EXPECT_EQ(t8.find("sub\tsp, sp, #16"), std::string::npos) << t8;
  // Nine doubles and nine integers: two stack words, in argument order.
  std::vector<Operand> mixed;
  for (int i = 1; i <= 9; ++i) mixed.push_back(cf(i));
  for (int i = 1; i <= 9; ++i) mixed.push_back(c(i));
  std::string tm = call_text(mixed, f64());
  // Stack arguments are written before the registers are filled, since they pass through x9 and
  // d16. That is also why 9.0, the ninth double, becomes pool entry 0 and 1.0 entry 1.
  EXPECT_LINES(tm, "sub\tsp, sp, #16", "adrp\tx9, .LCf_0", "add\tx9, x9, :lo12:.LCf_0", "ldr\td16, [x9]",
               "str\td16, [sp, #0]", "mov\tx9, #9", "str\tx9, [sp, #8]", "adrp\tx9, .LCf_1");
  EXPECT_LINES(tm, "ldr\td7, [x9]", "mov\tx0, #1");
  // sp is raised again before the result is stored; the other way round, slot 0 would be 16 bytes
  // too low.
  EXPECT_LINES(tm, "mov\tx7, #8", "bl\tcallee", "add\tsp, sp, #16", "str\td0, [sp, #0]");
  // Slots and local addresses are read further from the lowered sp while
  // the stack arguments are in place.
  Fn g("g");
  Operand local = g.alloca_(i64());               // 0
  Operand val = g.call(i64(), "v", {});           // 8
  // Eleven integer arguments leave three for the stack, 24 bytes rounded up to 32. While sp is
  // lowered, slot 0 is found at sp + 32 and slot 8 at sp + 40, for the register arguments as well.
  std::vector<Operand> args(8, c(0));
  args.push_back(local);
  args.push_back(val);
  args.push_back(val);
  args[0] = val;
  args[1] = local;
  g.call(voidt(), "callee", args);
  EXPECT_LINES(gen(g), "sub\tsp, sp, #32", "add\tx9, sp, #32", "str\tx9, [sp, #0]", "ldr\tx9, [sp, #40]",
               "str\tx9, [sp, #8]", "ldr\tx9, [sp, #40]", "str\tx9, [sp, #16]", "ldr\tx0, [sp, #40]",
               "add\tx1, sp, #32");
  // Floats travel in single precision, in both directions.
  Fn h("h", {}, f32());
  Operand fv = h.conv<K::Trunc>(f32(), cf(0.1));  // 0
  Operand r = h.call(f32(), "fl", {fv, cf(2.0)}); // 8
  h.ret(r);
  // fv is an f32 held as a double, so it is narrowed into s0 before the call, and the returned s0
  // is widened again for its slot. The constant 2.0 has no f32 type and is passed as a double in
  // d1.
  EXPECT_LINES(gen(h), "ldr\td0, [sp, #0]", "fcvt\ts0, d0", "adrp\tx9, .LCf_1", "add\tx9, x9, :lo12:.LCf_1",
               "ldr\td1, [x9]", "bl\tfl", "fcvt\td0, s0", "str\td0, [sp, #8]", "ldr\td0, [sp, #8]", "fcvt\ts0, d0");
  // Aggregates returned by value are refused.
  IrType pair = IrType::structure({i64(), i64()});
  Fn k("k");
  k.call(pair, "two", {});
  EXPECT_EQ(gen_error(k), "Codegen error: calling 'two' with a 16-byte return value is not supported in function 'k'");
}

// A conversion of a value in slot 0, its result at 8.
template <typename Kind>
static std::string conv(IrType from, IrType to) {
  Fn f("f", {}, voidt());
  Operand v = f.call(std::move(from), "x", {});
  // Kind is an instruction type built from the target type and the operand, in that order. The
  // source type is not passed: the back end knows it from the call that defined the value.
  f.emit(Kind{std::move(to), v});
  return gen(f);
}

TEST(A64Select, Conversions) {
  EXPECT_LINES(conv<K::SExt>(i8(), i32()), "ldr\tx9, [sp, #0]", "sxtb\tx9, w9", "str\tx9, [sp, #8]");
  EXPECT_LINES(conv<K::SExt>(i32(), i64()), "sxtw\tx9, w9");
  // Writing w9 clears the upper half of x9, so a 32-bit uxtb is enough for an i64 result.
  EXPECT_LINES(conv<K::ZExt>(i8(), i64()), "ldr\tx9, [sp, #0]", "uxtb\tw9, w9", "str\tx9, [sp, #8]");
  EXPECT_LINES(conv<K::ZExt>(i16(), i32()), "uxth\tw9, w9");
  // This mov is not a no-op: it clears the upper 32 bits. An i32 of -1 fills its slot with ones
  // and has to become 4294967295.
  EXPECT_LINES(conv<K::ZExt>(i32(), i64()), "ldr\tx9, [sp, #0]", "mov\tw9, w9", "str\tx9, [sp, #8]");
  // An integer truncation copies the slot unchanged and leaves the upper bits in place, so later
  // users have to extend by the value's own width.
  EXPECT_LINES(conv<K::Trunc>(i64(), i8()), "ldr\tx9, [sp, #0]", "str\tx9, [sp, #8]");
  EXPECT_LINES(conv<K::SIToFP>(i32(), f64()), "sxtw\tx9, w9", "scvtf\td16, x9", "str\td16, [sp, #8]");
  // A 64-bit integer rounds straight to single precision.
  EXPECT_LINES(conv<K::SIToFP>(i64(), f32()), "ldr\tx9, [sp, #0]", "scvtf\ts16, x9", "fcvt\td16, s16",
               "str\td16, [sp, #8]");
  EXPECT_LINES(conv<K::SIToFP>(i16(), f32()), "sxth\tx9, w9", "scvtf\td16, x9", "fcvt\ts16, d16",
               "fcvt\td16, s16");
  // Once the upper half is cleared, the value lies below 2^32 and is not negative as a 64-bit
  // number, so the signed scvtf gives the unsigned result.
  EXPECT_LINES(conv<K::ZExt>(i32(), f64()), "mov\tw9, w9", "scvtf\td16, x9");
  // A double narrowed to float is rounded; a float widened is copied.
  EXPECT_LINES(conv<K::Trunc>(f64(), f32()), "ldr\td16, [sp, #0]", "fcvt\ts16, d16", "fcvt\td16, s16",
               "str\td16, [sp, #8]");
  EXPECT_LINES(conv<K::SExt>(f32(), f64()), "ldr\td16, [sp, #0]", "str\td16, [sp, #8]");
  // Toward zero; NaN and values out of range give INT64_MIN.
  EXPECT_LINES(conv<K::FPToSI>(f64(), i32()), "ldr\td16, [sp, #0]", "fcvtzs\tx9, d16",
               "mov\tx11, #-9223372036854775808", "cmn\tx9, #1", "csel\tx9, x11, x9, vs", "fcmp\td16, d16",
               "csel\tx9, x11, x9, vs", "str\tx9, [sp, #8]");
}

TEST(A64Select, AddressesAndConstants) {
  Fn f("f");
  Operand s = f.str(3);                      // 0
  f.call(voidt(), "use", {s, Operand(Constant(Constant::Null{}))});
  f.gaddr("counter");                        // 16
  // The two indices are byte offsets: they are added one after the other with no scaling, giving
  // the string's address plus 12.
  f.emit(K::GetElementPtr{s, {c(4), c(8)}}); // 24
  std::string t = gen(f);
  // The string's address is formed again at its use.
  EXPECT_LINES(t, "adrp\tx9, .LC3", "add\tx9, x9, :lo12:.LC3", "str\tx9, [sp, #0]", "adrp\tx0, .LC3",
               "add\tx0, x0, :lo12:.LC3", "mov\tx1, #0", "bl\tuse");
  // A global's address is formed in two steps, the page with adrp and the low 12 bits with :lo12:,
  // since one instruction can't hold it.
  EXPECT_LINES(t, "adrp\tx9, counter", "add\tx9, x9, :lo12:counter", "str\tx9, [sp, #16]", "adrp\tx9, .LC3",
               "add\tx9, x9, :lo12:.LC3", "mov\tx10, #4", "add\tx9, x9, x10", "mov\tx10, #8", "add\tx9, x9, x10",
               "str\tx9, [sp, #24]");
}

TEST(A64Select, WideImmediatesAreWrittenAsTheirWords) {
  // GNU as takes "mov" only for a value that one MOVZ, MOVN or ORR moves;
  // any other is written as the MOVZ and MOVKs vorn's assembler makes.
  struct Case {
    int64_t value;
    std::vector<std::string> lines;
  } cases[] = {
      {65535, {"mov\tx0, #65535"}},
      {0x100000000, {"mov\tx0, #4294967296"}},
      {-1, {"mov\tx0, #-1"}},
      {-4294967297, {"mov\tx0, #-4294967297"}},
      {0xffffffff, {"mov\tx0, #4294967295"}},  // a bitmask
      {0x5555555555555555, {"mov\tx0, #6148914691236517205"}},
      {1000000007, {"movz\tx0, #51719", "movk\tx0, #15258, lsl #16"}},
      {0x0001000000000001, {"movz\tx0, #1", "movk\tx0, #1, lsl #48"}},
      {static_cast<int64_t>(0xffff0000ffff1234), {"movz\tx0, #4660", "movk\tx0, #65535, lsl #16",
                                                  "movk\tx0, #65535, lsl #48"}},
      {0x123456789abcdef0, {"movz\tx0, #57072", "movk\tx0, #39612, lsl #16", "movk\tx0, #22136, lsl #32",
                            "movk\tx0, #4660, lsl #48"}},
  };
  for (const Case& k : cases) {
    Fn f("f", {}, i64());
    f.ret(c(k.value));
    std::vector<std::string> want = k.lines;
    // The reload of x30 is what comes right after the return value is in x0, so it marks the end
    // of the immediate.
    want.push_back("ldr\tx30, [sp, #8]");
    EXPECT_TRUE(has_lines(gen(f), want)) << k.value << "\n" << gen(f);
  }
}

TEST(A64Module, GlobalsInTheirOwnSizes) {
  Global a;
  a.name = "g";
  a.ty = IrType::structure({i8(), i16(), i32(), f32(), ptr(i8())});
  // The pieces are written in order, each with the directive of its own size, and the Zero piece
  // fills the gap that puts the i16 at offset 2. The float 0.5 appears as its bits, 0x3F000000 =
  // 1056964608.
  a.data = {InitPiece(InitPiece::Int{1, -1}), InitPiece(InitPiece::Zero{1}), InitPiece(InitPiece::Int{2, 300}),
            InitPiece(InitPiece::Int{4, -5}), InitPiece(InitPiece::Float{4, 0.5}),
            InitPiece(InitPiece::Address{"h", 0, 12})};
  // No data is given for this one, so it goes to .bss as 3 * 8 = 24 zero bytes instead of taking
  // space in .data.
  Global b;
  b.name = "h";
  b.ty = IrType::array(i64(), 3);
  Global c2;
  c2.name = "k";
  c2.ty = ptr(i8());
  // This address refers to string number 2 with an offset of -1, which prints as .LC2-1.
  c2.data = {InitPiece(InitPiece::Address{"", 2, -1})};
  auto r = codegen::generate(module_of({}, {}, {a, b, c2}), codegen::Target::Aarch64);
  ASSERT_TRUE(r.ok());
  // The whole text is compared, so the order of the globals, the section switch before each one
  // and the closing lines count too, even with no function in the module.
  EXPECT_EQ(*r,
            "\t.data\n\t.globl g\n\t.balign 8\ng:\n\t.byte -1\n\t.zero 1\n\t.hword 300\n\t.word -5\n"
            "\t.word 1056964608\n\t.xword h+12\n\n"
            "\t.bss\n\t.globl h\n\t.balign 8\nh:\n\t.zero 24\n\n"
            "\t.data\n\t.globl k\n\t.balign 8\nk:\n\t.xword .LC2-1\n\n\t.text\n"
            "\t.section .note.GNU-stack,\"\",@progbits\n");
}
