// Every form the code generators write is real assembly that assembles
// alike: a module that reaches all of them, written for each target, goes
// through vorn's assembler and the target's GNU as, and tests/gnu_as.py
// compares the two objects as it does for the run tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "as/target.h"
#include "codegen/codegen.h"
#include "ir_fixture.h"

using namespace cgtest;

namespace {

// Each round cuts the last path component. The result goes into a shell command, so __FILE__ must
// name a path that can be reached from the test's working directory.
const std::string kTests = [] {
  std::string dir = __FILE__;
  for (int up = 0; up < 3; ++up) dir = dir.substr(0, dir.rfind('/'));  // tests/unit/codegen/x.cpp -> tests
  return dir;
}();

// The function is only assembled, never run, so operand types are mixed freely and the values need
// not make sense.
Function every_form() {
  // Nine integer and nine floating parameters: more of each class than
  // any target passes in registers.
  std::vector<IrType> ps = {i64(), f64(), f32(), i8()};
  // With the first four this makes 18 parameters: indexes 0 and 3 to 10 are integers, 1, 2 and 11
  // to 17 are floating. The code below picks params by these indexes.
  for (int i = 0; i < 7; ++i) ps.push_back(i64());
  for (int i = 0; i < 6; ++i) ps.push_back(f64());
  ps.push_back(f32());
  Fn f("every_form", ps);
  std::vector<Operand> params;
  // Parameters are bound to the function's first allocas in order, so these must come before any
  // other alloca.
  for (auto& p : f.f.params) params.push_back(f.alloca_(p.second));
  f.alloca_(IrType::array(i8(), 40000));  // later slots beyond any scaled offset
  Operand p = f.call(ptr(i8()), "p", {});
  Operand far_word = f.alloca_(i32());
  f.store(i32(), f.load(i32(), far_word), far_word);
  // Fields of 8, 4, 2 and 1 bytes, so the aggregate holds a member of each integer width.
  Operand pair = f.alloca_(IrType::structure({i64(), i32(), i16(), i8()}));
  Operand agg = f.load(IrType::structure({i64(), i32(), i16(), i8()}), pair);
  f.store(IrType::structure({i64(), i32(), i16(), i8()}), agg, p);
  f.store(IrType::structure({i64(), i32(), i16(), i8()}), c(-1), pair);
  std::vector<IrType> ints = {i1(), i8(), i16(), i32(), i64(), ptr(i8())};
  for (const IrType& t : ints) {
    Operand a = f.load(t, p);
    Operand b = f.load(t, params[0]);
    f.store(t, a, params[0]);
    f.store(t, b, p);
    // Both loops run from zero through the named last enumerator. An operation or predicate added
    // after it is not covered until the bound moves.
    for (int op = 0; op <= static_cast<int>(BinOpKind::LShr); ++op) f.bin(static_cast<BinOpKind>(op), t, a, b);
    for (int pr = 0; pr <= static_cast<int>(CmpPredicate::Uge); ++pr) f.cmp(static_cast<CmpPredicate>(pr), t, a, b);
    f.conv<K::SExt>(i64(), a);
    f.conv<K::ZExt>(i64(), a);
    f.conv<K::SIToFP>(f32(), a);
    f.conv<K::SIToFP>(f64(), a);
    f.conv<K::ZExt>(f64(), a);
  }
  for (const IrType& t : {f32(), f64()}) {
    Operand a = f.load(t, p);
    Operand b = f.load(t, params[1]);
    f.store(t, a, params[2]);
    f.store(t, cf(2.5), p);
    for (auto op : {BinOpKind::Add, BinOpKind::Sub, BinOpKind::Mul, BinOpKind::SDiv}) f.bin(op, t, a, b);
    for (int pr = 0; pr <= static_cast<int>(CmpPredicate::Uge); ++pr) f.cmp(static_cast<CmpPredicate>(pr), t, a, b);
    f.conv<K::FPToSI>(i32(), a);
    f.conv<K::Trunc>(f32(), a);
    f.conv<K::Trunc>(i8(), a);
    // An i32 addition whose left operand is a floating value, so the operand's type differs from
    // the operation's.
    f.bin(BinOpKind::Add, i32(), a, c(1));
  }
  Operand s = f.str(0);
  Operand g = f.gaddr("table");
  f.emit(K::GetElementPtr{g, {c(8), s}});
  std::vector<Operand> args = {f.load(f32(), params[2]), cf(1.5), c(1234567890123), s, params[0]};
  // Even i gives an integer and odd i a floating constant, six of each. With the arguments around
  // them the call passes nine of each class, as many as the function itself receives.
  for (int i = 0; i < 12; ++i) args.push_back(i % 2 ? cf(i) : c(i));
  args.push_back(f.load(f32(), params[17]));
  Operand r = f.call(f32(), "callee", args);
  // A floating constant stored as i32, and far outside that type's range.
  f.store(i32(), cf(1e30), p);
  // The branches from here on test an f32, an i8, an i32 and an i64 in turn, one condition type
  // per block.
  f.condbr(r, "a", "b");
  f.block("a");
  f.condbr(f.load(i8(), p), "b", "c");
  f.block("b");
  f.condbr(f.load(i32(), p), "c", "d");
  f.block("c");
  f.condbr(f.load(i64(), p), "d", "e");
  f.block("d");
  f.ret(r);
  f.block("e");
  f.f.blocks.back().terminator = Terminator::Unreachable{};
  return f.f;
}

// A function long enough for its conditional branches to hop.
Function far_branches() {
  Fn f("far", {}, f64());
  Operand p = f.alloca_(i64());
  for (int i = 0; i < 5000; ++i) f.store(i64(), c(i), p);
  f.condbr(f.load(i32(), p), "x", "y");
  f.block("x");
  f.ret(cf(0.5));
  f.block("y");
  // An integer constant returned from a function whose return type is f64.
  f.ret(c(1));
  return f.f;
}

Module module_of_every_form() {
  Global table;
  table.name = "table";
  table.ty = IrType::array(i64(), 4);
  table.data = {InitPiece(InitPiece::Int{8, -3}), InitPiece(InitPiece::Address{"table", 0, 8}),
                InitPiece(InitPiece::Address{"", 0, 2}), InitPiece(InitPiece::Float{8, 0.1})};
  return module_of({every_form(), far_branches()}, {StringConstant{"s\n", 0}}, {table});
}

class GnuAs : public testing::TestWithParam<codegen::Target> {};

// The generated text takes two paths: through the target's own stream here, and through a file to
// the script, which gets both the text and the finished object.
TEST_P(GnuAs, EveryFormAssemblesAlike) {
  const codegen::TargetRow& row = codegen::row(GetParam());
  auto text = codegen::generate(module_of_every_form(), row.target);
  ASSERT_TRUE(text.ok()) << text.error().to_string();
  auto stream = row.make_stream();
  stream->feed(*text);
  auto object = stream->finish();
  ASSERT_TRUE(object.ok()) << object.error();
  // The process id keeps concurrent runs of the suite apart.
  const std::string base =
      testing::TempDir() + "vorn_gnu_as_" + std::string(row.name) + "_" + std::to_string(::getpid());
  // Both streams are temporaries, closed at the end of their statements, so the files are complete
  // before the script reads them.
  std::ofstream(base + ".s") << *text;
  std::ofstream(base + ".o", std::ios::binary).write(reinterpret_cast<const char*>(object->data()), object->size());
  const std::string command = "python3 " + kTests + "/gnu_as.py --text " + std::string(row.name) + " " + base +
                              ".s " + base + ".o >" + base + ".out 2>&1";
  // This is a wait status, not an exit code, hence the macros below. Zero still means a normal
  // exit with code 0.
  const int status = std::system(command.c_str());
  std::ifstream in(base + ".out");
  const std::string report(std::istreambuf_iterator<char>(in), {});
  // The report is already in memory, so the files can go before the result is judged. Setting KEEP
  // in the environment, to any value, leaves them for inspection.
  if (!std::getenv("KEEP"))
    for (const char* ext : {".s", ".o", ".out"}) std::remove((base + ext).c_str());
  // Exit code 77 from the script counts as a skip, with its output as the reason.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << report;
  EXPECT_EQ(status, 0) << report;
}

INSTANTIATE_TEST_SUITE_P(Targets, GnuAs,
                         testing::Values(codegen::Target::X86_64, codegen::Target::Aarch64, codegen::Target::Riscv64),
                         [](const testing::TestParamInfo<codegen::Target>& info) {
                           // The row's name becomes part of the test's name, where gtest accepts
                           // only letters, digits and underscores.
                           return std::string(codegen::row(info.param).name);
                         });

}  // namespace
