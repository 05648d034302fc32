// Hand-built programs through the x86-64 back end, assembled by GNU as and
// by vorn's own assembler, linked by gcc and run: the calling convention,
// recursion and the value rules have to hold at run time, not only in text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "as/x86_64/assemble.h"
#include "codegen/codegen.h"
#include "ir_fixture.h"

using namespace cgtest;

namespace {

bool have_gcc() {
#if defined(__x86_64__) && defined(__linux__)
  return std::system("gcc --version >/dev/null 2>&1") == 0;
#else
  return false;
#endif
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Links an object with gcc and runs it; returns its stdout.
std::string link_and_run(const std::string& obj, const std::string& base, const std::string& what) {
  std::string exe = base + ".exe", out = base + ".out";
  std::string link = "gcc -no-pie -o " + exe + " " + obj + " 2>" + base + ".err";
  if (std::system(link.c_str()) != 0) {
    ADD_FAILURE() << what << ": link failed: " << slurp(base + ".err");
    return "";
  }
  int status = std::system((exe + " >" + out).c_str());
  EXPECT_EQ(status, 0) << what;
  return slurp(out);
}

// The files one run writes under `base`, removed when it ends: each run has
// names of its own, which would pile up in the temporary folder.
struct RunFiles {
  std::string base;
  ~RunFiles() {
    for (const char* suffix : {".s", ".err", ".gnu.o", ".gnu.exe", ".gnu.out", ".gnu.err", ".vorn.o", ".vorn.exe",
                               ".vorn.out", ".vorn.err"})
      std::remove((base + suffix).c_str());
  }
};

// Generates the module's text, assembles it with GNU as and with vorn's own
// assembler, links and runs both; returns the output, which must agree.
std::string run(const Module& m, const std::string& name) {
  auto text = codegen::generate(m, codegen::Target::X86_64);
  EXPECT_TRUE(text.ok()) << (text.ok() ? "" : text.error().to_string());
  if (!text.ok()) return "";
  // The process id keeps concurrent runs of the suite apart.
  std::string base = testing::TempDir() + "vorn_cg_" + std::to_string(::getpid()) + "_" + name;
  const RunFiles files{base};
  std::ofstream(base + ".s") << *text;
  if (std::system(("as -o " + base + ".gnu.o " + base + ".s 2>" + base + ".err").c_str()) != 0) {
    ADD_FAILURE() << "GNU as rejected the text of " << name << ": " << slurp(base + ".err") << "\n" << *text;
    return "";
  }
  std::string gnu = link_and_run(base + ".gnu.o", base + ".gnu", name + " (GNU as)");
  auto obj = as::x86_64::assemble::assemble(*text);
  if (!obj.ok()) {
    ADD_FAILURE() << "vorn's assembler rejected the text of " << name << ": " << obj.error() << "\n" << *text;
    return gnu;
  }
  std::ofstream(base + ".vorn.o", std::ios::binary).write(reinterpret_cast<const char*>(obj->data()),
                                                          static_cast<std::streamsize>(obj->size()));
  std::string own = link_and_run(base + ".vorn.o", base + ".vorn", name + " (vorn's assembler)");
  EXPECT_EQ(own, gnu) << name;
  return own;
}

// printf with the format string constant `fmt_id` and the arguments.
void printf_(Fn& f, uint64_t fmt_id, std::vector<Operand> args) {
  Operand fmt = f.str(fmt_id);
  args.insert(args.begin(), fmt);
  f.call(i32(), "printf", std::move(args), true);
}

}  // namespace

class X86Run : public testing::Test {
 protected:
  void SetUp() override {
    if (!have_gcc()) GTEST_SKIP() << "needs gcc on x86-64 Linux";
  }
};

TEST_F(X86Run, PrintfMixedArguments) {
  Fn m("main");
  printf_(m, 0, {cf(1.5), c(2)});
  m.ret(c(0));
  EXPECT_EQ(run(module_of({m.f}, {{"%f %d\n", 0}}), "printf"), "1.500000 2\n");
}

TEST_F(X86Run, EightIntegerAndTenDoubleArguments) {
  // mix(i1, d1, i2, d2, ..., i8, d8, d9, d10) folds its arguments in order:
  // acc = acc * 3 + arg, so every argument in its place gives one sum.
  std::vector<IrType> params;
  std::vector<Operand> args;
  double expect = 0;
  for (int k = 1; k <= 10; ++k) {
    if (k <= 8) {
      params.push_back(i64());
      args.push_back(c(k));
      expect = expect * 3 + k;
    }
    params.push_back(f64());
    args.push_back(cf(k + 0.5));
    expect = expect * 3 + (k + 0.5);
  }
  Fn mix("mix", params, f64());
  std::vector<Operand> slots;
  for (auto& p : params) slots.push_back(mix.alloca_(p));
  Operand acc = cf(0);
  for (std::size_t i = 0; i < params.size(); ++i) {
    Operand v = mix.load(params[i], slots[i]);
    if (params[i].is<IrType::I64>()) v = mix.conv<K::SIToFP>(f64(), v);
    acc = mix.bin(BinOpKind::Add, f64(), mix.bin(BinOpKind::Mul, f64(), acc, cf(3)), v);
  }
  mix.ret(acc);
  Fn m("main");
  Operand r = m.call(f64(), "mix", args);
  printf_(m, 0, {r});
  m.ret(c(0));
  char want[64];
  std::snprintf(want, sizeof want, "%.1f\n", expect);
  EXPECT_EQ(run(module_of({mix.f, m.f}, {{"%.1f\n", 0}}), "mix"), want);
}

TEST_F(X86Run, OddStackArgumentsKeepTheCallAligned) {
  // Seven integer parameters: one stack argument. The callee's own printf
  // of a double needs a 16-byte aligned stack.
  Fn seven("seven", std::vector<IrType>(7, i32()), voidt());
  std::vector<Operand> slots;
  for (int i = 0; i < 7; ++i) slots.push_back(seven.alloca_(i32()));
  Operand last = seven.load(i32(), slots[6]);
  Operand first = seven.load(i32(), slots[0]);
  Operand sum = seven.bin(BinOpKind::Add, i32(), first, last);
  printf_(seven, 0, {seven.conv<K::SIToFP>(f64(), sum)});
  seven.ret();
  Fn m("main");
  m.call(voidt(), "seven", {c(-1), c(2), c(3), c(4), c(5), c(6), c(7)});
  m.ret(c(0));
  EXPECT_EQ(run(module_of({seven.f, m.f}, {{"%f\n", 0}}), "seven"), "6.000000\n");
}

TEST_F(X86Run, Recursion) {
  Fn fib("fib", {i32()});
  Operand n = fib.alloca_(i32());
  Operand v = fib.load(i32(), n);
  fib.condbr(fib.cmp(CmpPredicate::Slt, i32(), v, c(2)), "base", "rec");
  fib.block("base");
  fib.ret(fib.load(i32(), n));
  fib.block("rec");
  Operand a = fib.call(i32(), "fib", {fib.bin(BinOpKind::Sub, i32(), fib.load(i32(), n), c(1))});
  Operand b = fib.call(i32(), "fib", {fib.bin(BinOpKind::Sub, i32(), fib.load(i32(), n), c(2))});
  fib.ret(fib.bin(BinOpKind::Add, i32(), a, b));
  Fn m("main");
  printf_(m, 0, {m.call(i32(), "fib", {c(20)})});
  m.ret(c(0));
  EXPECT_EQ(run(module_of({fib.f, m.f}, {{"%d\n", 0}}), "fib"), "6765\n");
}

TEST_F(X86Run, NanComparisonsAndConditions) {
  Fn m("main");
  Operand nan = m.bin(BinOpKind::SDiv, f64(), cf(0.0), cf(0.0));
  std::vector<Operand> r;
  for (auto p : {CmpPredicate::Eq, CmpPredicate::Ne, CmpPredicate::Slt, CmpPredicate::Sle, CmpPredicate::Sgt,
                 CmpPredicate::Sge})
    r.push_back(m.cmp(p, f64(), nan, nan));
  for (auto p : {CmpPredicate::Slt, CmpPredicate::Sle, CmpPredicate::Sgt, CmpPredicate::Sge})
    r.push_back(m.cmp(p, f64(), cf(1.0), cf(2.0)));
  printf_(m, 0, r);
  // A NaN condition is true; an i32 condition ignores the upper half.
  m.condbr(nan, "t1", "f1");
  m.block("t1");
  Operand low = m.conv<K::Trunc>(i32(), c(0x100000000));
  m.condbr(low, "f1", "t2");
  m.block("t2");
  printf_(m, 1, {});
  m.ret(c(0));
  m.block("f1");
  printf_(m, 2, {});
  m.ret(c(1));
  EXPECT_EQ(run(module_of({m.f}, {{"%d %d %d %d %d %d %d %d %d %d\n", 0}, {"ok\n", 1}, {"bad\n", 2}}), "nan"),
            "0 1 0 0 0 0 1 1 0 0\nok\n");
}

TEST_F(X86Run, ArrayElementsKeepTheirNeighbours) {
  Fn m("main");
  Operand ia = m.alloca_(IrType::array(i32(), 2));
  Operand ia1 = m.bin(BinOpKind::Add, i64(), ia, c(4));
  m.store(i32(), c(7), ia1);
  m.store(i32(), c(5), ia);
  Operand fa = m.alloca_(IrType::array(f32(), 2));
  Operand fa1 = m.bin(BinOpKind::Add, i64(), fa, c(4));
  m.store(f32(), cf(2.25), fa1);
  m.store(f32(), cf(1.5), fa);
  Operand ca = m.alloca_(IrType::array(i8(), 2));
  Operand ca1 = m.bin(BinOpKind::Add, i64(), ca, c(1));
  m.store(i8(), c(-3), ca1);
  m.store(i8(), c(9), ca);
  printf_(m, 0,
          {m.load(i32(), ia), m.load(i32(), ia1), m.conv<K::SExt>(f64(), m.load(f32(), fa)), m.conv<K::SExt>(f64(), m.load(f32(), fa1)),
           m.conv<K::SExt>(i32(), m.load(i8(), ca)), m.conv<K::SExt>(i32(), m.load(i8(), ca1))});
  m.ret(c(0));
  EXPECT_EQ(run(module_of({m.f}, {{"%d %d %.2f %.2f %d %d\n", 0}}), "arrays"), "5 7 1.50 2.25 9 -3\n");
}

TEST_F(X86Run, UnsignedAndNarrowArithmetic) {
  Fn m("main");
  Operand minus1 = m.conv<K::Trunc>(i32(), c(-1));
  Operand q = m.bin(BinOpKind::UDiv, i32(), minus1, c(2));
  Operand r = m.bin(BinOpKind::URem, i32(), minus1, c(10));
  Operand qq = m.bin(BinOpKind::UDiv, i64(), c(-1), c(2));
  Operand shr = m.bin(BinOpKind::LShr, i32(), minus1, c(28));
  Operand ch = m.bin(BinOpKind::Add, i8(), c(100), c(100));  // (char)200 = -56
  Operand z = m.conv<K::ZExt>(i64(), ch);
  Operand s = m.conv<K::SExt>(i64(), ch);
  Operand neg = m.cmp(CmpPredicate::Slt, i8(), ch, c(0));
  Operand d = m.bin(BinOpKind::SDiv, i8(), ch, c(2));
  printf_(m, 0, {q, r, qq, shr, z, s, neg, m.conv<K::SExt>(i64(), d), m.conv<K::SIToFP>(f64(), ch)});
  m.ret(c(0));
  EXPECT_EQ(run(module_of({m.f}, {{"%u %u %lu %u %ld %ld %d %ld %.1f\n", 0}}), "unsigned"),
            "2147483647 5 9223372036854775807 15 200 -56 1 -28 -56.0\n");
}

TEST_F(X86Run, FloatConversionsAndParameters) {
  // half(float x) returns x / 2 as a float; its slot holds a 4-byte float.
  Fn half("half", {f32()}, f32());
  Operand x = half.alloca_(f32());
  half.ret(half.bin(BinOpKind::SDiv, f32(), half.load(f32(), x), cf(2.0)));
  Fn m("main");
  Operand single = m.conv<K::Trunc>(f32(), cf(0.1));
  Operand back = m.conv<K::SExt>(f64(), single);
  Operand big = m.conv<K::SIToFP>(f32(), c(16777217));
  Operand h = m.call(f32(), "half", {m.conv<K::Trunc>(f32(), cf(3.0))});
  Operand trunc = m.conv<K::FPToSI>(i32(), cf(-2.75));
  // Variadic arguments are doubles; an F32 value would travel as a float.
  printf_(m, 0, {back, m.conv<K::SExt>(f64(), big), m.conv<K::SExt>(f64(), h), trunc});
  m.ret(c(0));
  EXPECT_EQ(run(module_of({half.f, m.f}, {{"%.10f %.1f %.2f %d\n", 0}}), "floats"),
            "0.1000000015 16777216.0 1.50 -2\n");
}

TEST_F(X86Run, GlobalData) {
  std::vector<Global> globals = {
      {Constant::int_(-2), "gs", i16()},           {Constant::float_(1.25), "gf", f32()},
      {Constant::float_(2.5), "gd", f64()},        {Constant::int_(0x0a0b0c), "g3", IrType::array(i8(), 3)},
      {Constant::int_(77), "gnext", i8()},         {std::nullopt, "gz", i64()},
  };
  Fn m("main");
  Operand third = m.bin(BinOpKind::Add, i64(), m.gaddr("g3"), c(2));
  printf_(m, 0,
          {m.conv<K::SExt>(i32(), m.load(i16(), m.gaddr("gs"))), m.conv<K::SExt>(f64(), m.load(f32(), m.gaddr("gf"))),
           m.load(f64(), m.gaddr("gd")), m.load(i8(), third), m.load(i8(), m.gaddr("gnext")),
           m.load(i64(), m.gaddr("gz"))});
  m.ret(c(0));
  EXPECT_EQ(run(module_of({m.f}, {{"%d %.2f %.1f %d %d %ld\n", 0}}, globals), "globals"),
            "-2 1.25 2.5 10 77 0\n");
}

TEST_F(X86Run, AggregateCopies) {
  // struct { i64, i32, i8 } (16 bytes) and [7 x i8] copied directly and
  // through pointers; the byte after the copied array stays untouched.
  IrType rec = IrType::structure({i64(), i32(), i8()});
  IrType bytes = IrType::array(i8(), 8);
  Fn m("main");
  Operand a = m.alloca_(rec);
  m.store(i64(), c(-9), a);
  m.store(i32(), c(123456), m.bin(BinOpKind::Add, i64(), a, c(8)));
  m.store(i8(), c(42), m.bin(BinOpKind::Add, i64(), a, c(12)));
  Operand b = m.alloca_(rec);
  m.store(rec, m.load(rec, a), b);
  Operand bp = m.bin(BinOpKind::Add, i64(), b, c(0));
  Operand s = m.alloca_(bytes);
  m.store(i64(), c(0x0807060504030201), s);
  Operand t = m.alloca_(bytes);
  m.store(i64(), c(-1), t);
  Operand tp = m.bin(BinOpKind::Add, i64(), t, c(0));
  m.store(IrType::array(i8(), 7), m.load(IrType::array(i8(), 7), s), tp);
  // A constant stored as an aggregate is its bytes, then zeros.
  Operand u = m.alloca_(IrType::array(i8(), 16));
  m.store(i64(), c(-1), m.bin(BinOpKind::Add, i64(), u, c(8)));
  m.store(IrType::array(i8(), 11), c(0x0a0b0c0d0e0f1011), u);
  printf_(m, 0,
          {m.load(i64(), bp), m.load(i32(), m.bin(BinOpKind::Add, i64(), bp, c(8))),
           m.conv<K::SExt>(i32(), m.load(i8(), m.bin(BinOpKind::Add, i64(), bp, c(12)))), m.load(i64(), t),
           m.load(i64(), u), m.load(i64(), m.bin(BinOpKind::Add, i64(), u, c(8)))});
  m.ret(c(0));
  EXPECT_EQ(run(module_of({m.f}, {{"%ld %d %d %lx %lx %lx\n", 0}}), "aggregates"),
            "-9 123456 42 ff07060504030201 a0b0c0d0e0f1011 ffffffffff000000\n");
}
