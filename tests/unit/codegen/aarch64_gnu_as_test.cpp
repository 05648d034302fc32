// Every form the AArch64 back end writes is real AArch64 assembly: a module
// that reaches all of them goes through GNU as for AArch64.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "codegen/codegen.h"
#include "ir_fixture.h"

using namespace cgtest;

namespace {

// The shell's exit status is the whole answer: a missing assembler makes it non-zero, and the one
// test here is then skipped instead of failing. Both output streams are discarded to keep the test
// log readable.
bool have_gnu_as() { return std::system("aarch64-linux-gnu-as --version >/dev/null 2>&1") == 0; }

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// GNU as takes "mov" only with an immediate that one instruction encodes;
// vorn's assembler expands any. Wide immediates are spelled out here as
// movz and movk.
std::string expand_wide_moves(const std::string& text) {
  std::istringstream in(text);
  std::string out, line;
  while (std::getline(in, line)) {
    const std::string head = "\tmov\t";
    std::size_t hash = line.find(", #");
    // A move between registers such as "mov x9, sp" has no ", #" and passes through unchanged, as
    // does any line that isn't a mov.
    if (line.rfind(head, 0) == 0 && hash != std::string::npos && (line[head.size()] == 'x' || line[head.size()] == 'w')) {
      std::string reg = line.substr(head.size(), hash - head.size());
      int64_t v = std::stoll(line.substr(hash + 3));
      // Smaller values stay as they are, since one MOVZ or MOVN holds them.
      if (v <= -65536 || v >= 65536) {
        auto u = static_cast<uint64_t>(v);
        unsigned bits = reg[0] == 'x' ? 64 : 32;
        out += "\tmovz\t" + reg + ", #" + std::to_string(u & 0xFFFF) + "\n";
        // The movz has already cleared the upper bits, so a zero chunk needs no movk. For x11 and
        // -9223372036854775808 the low chunk is 0, the next two are skipped, and the last gives
        // "movk x11, #32768, lsl #48".
        for (unsigned sh = 16; sh < bits; sh += 16) {
          uint64_t chunk = (u >> sh) & 0xFFFF;
          if (chunk) out += "\tmovk\t" + reg + ", #" + std::to_string(chunk) + ", lsl #" + std::to_string(sh) + "\n";
        }
        continue;
      }
    }
    out += line + "\n";
  }
  return out;
}

Function every_form() {
  // Nine integer and nine floating parameters: the last of each class on
  // the stack.
  std::vector<IrType> ps = {i64(), f64(), f32(), i8()};
  for (int i = 0; i < 7; ++i) ps.push_back(i64());
  for (int i = 0; i < 6; ++i) ps.push_back(f64());
  ps.push_back(f32());
  Fn f("every_form", ps);
  std::vector<Operand> params;
  // These allocas must come first and in parameter order, because the back end stores each
  // incoming parameter into the matching one.
  for (auto& p : f.f.params) params.push_back(f.alloca_(p.second));
  f.alloca_(IrType::array(i8(), 40000));  // later slots beyond any scaled offset
  Operand p = f.call(ptr(i8()), "p", {});
  Operand far_word = f.alloca_(i32());
  f.store(i32(), f.load(i32(), far_word), far_word);
  Operand pair = f.alloca_(IrType::structure({i64(), i32(), i16(), i8()}));
  Operand agg = f.load(IrType::structure({i64(), i32(), i16(), i8()}), pair);
  f.store(IrType::structure({i64(), i32(), i16(), i8()}), agg, p);
  f.store(IrType::structure({i64(), i32(), i16(), i8()}), c(-1), pair);
  std::vector<IrType> ints = {i1(), i8(), i16(), i32(), i64(), ptr(i8())};
  for (const IrType& t : ints) {
    // One load goes through a pointer kept in a slot and the other straight to a stack slot, so
    // both address forms are written for each type.
    Operand a = f.load(t, p);
    Operand b = f.load(t, params[0]);
    f.store(t, a, params[0]);
    f.store(t, b, p);
    // The bound is an enumerator, so a kind placed after LShr in the enum would not be reached
    // here. The same holds for Uge in the predicate loops.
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
    // The integer loop can't be reused here: a floating srem makes the back end return an error
    // instead of text.
    for (auto op : {BinOpKind::Add, BinOpKind::Sub, BinOpKind::Mul, BinOpKind::SDiv}) f.bin(op, t, a, b);
    for (int pr = 0; pr <= static_cast<int>(CmpPredicate::Uge); ++pr) f.cmp(static_cast<CmpPredicate>(pr), t, a, b);
    f.conv<K::FPToSI>(i32(), a);
    f.conv<K::Trunc>(f32(), a);
    f.conv<K::Trunc>(i8(), a);
    f.bin(BinOpKind::Add, i32(), a, c(1));
  }
  Operand s = f.str(0);
  Operand g = f.gaddr("table");
  f.emit(K::GetElementPtr{g, {c(8), s}});
  // Each class ends up with nine arguments, one more than its eight registers: the integers spill
  // c(10), the floats the final f32.
  std::vector<Operand> args = {f.load(f32(), params[2]), cf(1.5), c(1234567890123), s, params[0]};
  for (int i = 0; i < 12; ++i) args.push_back(i % 2 ? cf(i) : c(i));
  args.push_back(f.load(f32(), params[17]));
  Operand r = f.call(f32(), "callee", args);
  f.store(i32(), cf(1e30), p);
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
  // Each store needs at least a mov and a str, so the body passes 10000 instructions.
  for (int i = 0; i < 5000; ++i) f.store(i64(), c(i), p);
  f.condbr(f.load(i32(), p), "x", "y");
  f.block("x");
  f.ret(cf(0.5));
  f.block("y");
  f.ret(c(1));
  return f.f;
}

}  // namespace

TEST(A64GnuAs, EveryFormAssembles) {
  if (!have_gnu_as()) GTEST_SKIP() << "needs aarch64-linux-gnu-as";
  // Four 8-byte pieces fill the 32 bytes of the array and cover an integer, two kinds of address
  // and a double.
  Global table;
  table.name = "table";
  table.ty = IrType::array(i64(), 4);
  table.data = {InitPiece(InitPiece::Int{8, -3}), InitPiece(InitPiece::Address{"table", 0, 8}),
                InitPiece(InitPiece::Address{"", 0, 2}), InitPiece(InitPiece::Float{8, 0.1})};
  Module m = module_of({every_form(), far_branches()}, {StringConstant{"s\n", 0}}, {table});
  auto text = codegen::generate(m, codegen::Target::Aarch64);
  ASSERT_TRUE(text.ok()) << text.error().to_string();
  // The process id keeps test processes that run at the same time from overwriting each other's
  // files.
  std::string base = testing::TempDir() + "vorn_a64_" + std::to_string(::getpid());
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // assembler starts.
  std::ofstream(base + ".s") << expand_wide_moves(*text);
  int status = std::system(("aarch64-linux-gnu-as -o " + base + ".o " + base + ".s 2>" + base + ".err").c_str());
  EXPECT_EQ(status, 0) << slurp(base + ".err");
  // Setting KEEP in the environment leaves the .s, .o and .err files behind for inspection.
  if (std::getenv("KEEP")) return;
  std::remove((base + ".s").c_str());
  std::remove((base + ".o").c_str());
  std::remove((base + ".err").c_str());
}
