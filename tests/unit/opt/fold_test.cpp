/*
 * Checks integer constant folding one operation at a time, then constant propagation over whole
 * functions. The folding tests walk tables of operands and compare an optional result, where an
 * empty one means the operation must be left in place. The propagation tests build a function by
 * hand from the small helpers, let run_until_fixpoint rewrite it in place, and compare its printed
 * text. The expected strings therefore depend on the printer's format as well as on the pass.
 */
#include <gtest/gtest.h>

#include <limits>

#include "ir/ir.h"
#include "ir/printer.h"
#include "opt/constant_folding.h"
#include "opt/analysis.h"
#include "opt/constant_propagation.h"

using namespace ir::ir;
using opt::constant_folding::fold_binop;
using opt::constant_folding::fold_icmp;

namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
// Expected result of a fold that must be refused, as opposed to one that yields 0.
const std::optional<int64_t> kNo = std::nullopt;

// One row of a folding table: ty sets the width the operation works at, and want is empty when no
// constant may come back.
struct BinCase {
  BinOpKind op;
  IrType ty;
  // Operands of each width travel as int64_t, so an unsigned all-ones value is written as -1.
  int64_t a, b;
  std::optional<int64_t> want;
};

TEST(ConstantFoldingTest, BinOps64Bit) {
  const IrType i64 = IrType::I64{};
  // At 64 bits results wrap, so kMin / -1 gives kMin, unlike the same division at 32 bits in the
  // narrow table. Shift counts are taken modulo 64: a count of 65 shifts by 1 and gives 2, and -1
  // shifts by 63 and gives kMin.
  const BinCase cases[] = {
      {BinOpKind::Add, i64, kMax, 1, kMin},
      {BinOpKind::Sub, i64, kMin, 1, kMax},
      {BinOpKind::Mul, i64, kMax, 2, -2},
      {BinOpKind::SDiv, i64, -7, 2, -3},
      {BinOpKind::SDiv, i64, 7, 0, kNo},
      {BinOpKind::SDiv, i64, kMin, -1, kMin},
      {BinOpKind::SRem, i64, -7, 2, -1},
      {BinOpKind::SRem, i64, 5, -1, 0},
      {BinOpKind::SRem, i64, kMin, -1, 0},
      {BinOpKind::SRem, i64, 5, 0, kNo},
      {BinOpKind::UDiv, i64, -1, 2, kMax},
      {BinOpKind::UDiv, i64, 1, 0, kNo},
      {BinOpKind::URem, i64, -1, 10, 5},  // 18446744073709551615 % 10
      {BinOpKind::URem, i64, 1, 0, kNo},
      {BinOpKind::And, i64, 12, 10, 8},
      {BinOpKind::Or, i64, 12, 10, 14},
      {BinOpKind::Xor, i64, 12, 10, 6},
      {BinOpKind::Shl, i64, 1, 63, kMin},
      {BinOpKind::Shl, i64, 1, 64, 1},
      {BinOpKind::Shl, i64, 1, 65, 2},
      {BinOpKind::Shl, i64, 1, -1, kMin},
      {BinOpKind::AShr, i64, -16, 2, -4},
      {BinOpKind::AShr, i64, kMin, 63, -1},
      {BinOpKind::LShr, i64, -16, 60, 15},
      {BinOpKind::LShr, i64, -1, 64, -1},
      // Pointers compute in 64 bits.
      {BinOpKind::Add, IrType::ptr(IrType::I8{}), 0x7fffffff, 1, 0x80000000},
      // Floating arithmetic is never folded as integers.
      {BinOpKind::SDiv, IrType::F64{}, 1, 2, kNo},
      {BinOpKind::Add, IrType::F32{}, 1, 2, kNo},
  };
  for (const auto& c : cases) {
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the streamed
    // operands tell which row it was.
    EXPECT_EQ(fold_binop(c.op, c.ty, c.a, c.b), c.want)
        << binop_text(c.op) << " " << c.ty.text() << " " << c.a << ", " << c.b;
  }
}

// Narrow types compute at their width and keep the result sign-extended.
TEST(ConstantFoldingTest, BinOpsNarrow) {
  const IrType i32 = IrType::I32{}, i16 = IrType::I16{}, i8 = IrType::I8{}, i1 = IrType::I1{};
  // The LL suffix gives the literal and its negation a 64-bit type, so the value is the
  // sign-extended form that a folded i32 is held in.
  const int64_t m32 = -2147483648LL;
  // Worked at 32 bits: 65536 * 65536 is 2^32, whose low 32 bits are 0; 3 << 31 is 0x180000000,
  // which keeps 0x80000000 and reads as m32. At i8, 127 + 1 is 128, held as -128. Operands are cut
  // to the width first, so a divisor of 4294967296 counts as zero and the fold is refused.
  const BinCase cases[] = {
      {BinOpKind::Mul, i32, 65536, 65536, 0},
      {BinOpKind::Add, i32, 2147483647, 1, m32},
      {BinOpKind::Xor, i32, 0, -1, -1},  // ~0u
      {BinOpKind::Xor, i32, 0, 4294967295LL, -1},
      {BinOpKind::Sub, i32, 0, 1, -1},
      {BinOpKind::Add, i8, 127, 1, -128},
      {BinOpKind::Add, i16, 32767, 1, -32768},
      {BinOpKind::Add, i1, 1, 0, 1},  // held in a byte
      {BinOpKind::SDiv, i32, m32, -1, kNo},
      {BinOpKind::SRem, i32, m32, -1, kNo},
      {BinOpKind::SDiv, i32, 4294967295LL, 1, -1},  // operand read at 32 bits
      {BinOpKind::SDiv, i32, 4294967296LL, 1, 0},
      {BinOpKind::SDiv, i32, 7, 4294967296LL, kNo},  // divisor is 0 at 32 bits
      {BinOpKind::SRem, i32, -7, 2, -1},
      {BinOpKind::SRem, i32, 7, -1, 0},
      {BinOpKind::SDiv, i8, -128, -1, kNo},
      {BinOpKind::UDiv, i32, -1, 2, 2147483647},
      {BinOpKind::URem, i32, -1, 10, 5},  // 4294967295 % 10
      {BinOpKind::UDiv, i32, -2, -1, 0},
      {BinOpKind::Shl, i32, 1, 31, m32},
      {BinOpKind::Shl, i32, 1, 32, 1},  // count masked to 5 bits
      {BinOpKind::Shl, i32, 3, 31, m32},
      {BinOpKind::AShr, i32, 4294967295LL, 4, -1},
      {BinOpKind::AShr, i32, m32, 31, -1},
      {BinOpKind::LShr, i32, -1, 28, 15},
      {BinOpKind::LShr, i32, -1, 0, -1},
      {BinOpKind::LShr, i32, m32, 31, 1},
      {BinOpKind::And, i32, 0x1FFFFFFFFLL, -1, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fold_binop(c.op, c.ty, c.a, c.b), c.want)
        << binop_text(c.op) << " " << c.ty.text() << " " << c.a << ", " << c.b;
  }
}

// As BinCase, with want holding 1 or 0 for a decided comparison and empty for a type that is not
// compared as an integer.
struct CmpCase {
  CmpPredicate pred;
  IrType ty;
  int64_t a, b;
  std::optional<int64_t> want;
};

TEST(ConstantFoldingTest, Comparisons) {
  const IrType i64 = IrType::I64{}, i32 = IrType::I32{};
  // The i32 rows give one value in two spellings: -1 and 4294967295 have the same low 32 bits, so
  // Eq holds. Likewise 2147483648 reads as the smallest i32, which makes Sgt against 0 false. The
  // predicate alone chooses signedness: -1 is below 0 for Slt and above it for Ult.
  const CmpCase cases[] = {
      {CmpPredicate::Ult, i64, -1, 0, 0},
      {CmpPredicate::Slt, i64, -1, 0, 1},
      {CmpPredicate::Eq, i64, 4, 4, 1},
      {CmpPredicate::Ne, i64, 4, 4, 0},
      {CmpPredicate::Sle, i64, 4, 4, 1},
      {CmpPredicate::Sgt, i64, kMin, kMax, 0},
      {CmpPredicate::Sge, i64, 0, -1, 1},
      {CmpPredicate::Ule, i64, 0, -1, 1},
      {CmpPredicate::Ugt, i64, kMin, kMax, 1},
      {CmpPredicate::Uge, i64, 1, 2, 0},
      {CmpPredicate::Eq, i32, -1, 4294967295LL, 1},  // ~0u == 0xFFFFFFFFu
      {CmpPredicate::Ne, i32, -1, 4294967295LL, 0},
      {CmpPredicate::Slt, i32, 4294967295LL, 0, 1},
      {CmpPredicate::Ult, i32, -1, 0, 0},
      {CmpPredicate::Ugt, i32, -1, 4294967294LL, 1},
      {CmpPredicate::Sgt, i32, 2147483648LL, 0, 0},
      {CmpPredicate::Eq, IrType::F64{}, 1, 1, kNo},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fold_icmp(c.pred, c.ty, c.a, c.b), c.want)
        << predicate_text(c.pred) << " " << c.ty.text() << " " << c.a << ", " << c.b;
  }
}

// Builds an instruction with a result; the tests write Instruction directly with std::nullopt for
// stores, which have none.
Instruction inst(uint64_t result, InstructionKind kind) { return Instruction{Value{result}, std::move(kind)}; }
Operand v(uint64_t id) { return Operand::value(id); }
Operand c(int64_t n) { return Operand::int_(n); }
// The type defaults to i64, so a test names one only where the width matters, as the i8
// subtraction further down does.
InstructionKind binop(BinOpKind op, Operand l, Operand r, IrType ty = IrType::I64{}) {
  return InstructionKind::BinOp{op, std::move(ty), std::move(l), std::move(r)};
}

// Text form of a function, which lets a test compare the whole of it in one string and see
// instructions that went missing or stayed.
std::string print(const Function& f) {
  std::string out;
  ir::printer::IrPrinter::print_function(out, f);
  return out;
}

TEST(ConstantPropagationTest, FoldsChainsIntoEveryUseAndLeavesTheRest) {
  using K = InstructionKind;
  Function f;
  f.name = "f";
  f.return_type = IrType::I64{};
  BasicBlock entry{"entry", {}, std::nullopt};
  auto& is = entry.instructions;
  // A stack slot has no constant value, so %0 stays and remains the address for the store, the
  // load and the getelementptr.
  is.push_back(inst(0, K::Alloca{IrType::I64{}}));
  // The chain starts here: %1 is 1 + 2 = 3, %2 is 3 * 3 = 9, and both vanish once their readers
  // hold the numbers.
  is.push_back(inst(1, binop(BinOpKind::Add, c(1), c(2))));
  is.push_back(inst(2, binop(BinOpKind::Mul, v(1), c(3))));
  is.push_back(inst(3, binop(BinOpKind::SDiv, v(2), c(0))));  // stays, operand folded
  is.push_back(Instruction{std::nullopt, K::Store{IrType::I64{}, v(2), v(0)}});
  is.push_back(inst(4, K::Load{IrType::I64{}, v(0)}));
  is.push_back(inst(5, binop(BinOpKind::Add, v(4), c(1))));           // reads a load
  is.push_back(inst(6, binop(BinOpKind::Add, Operand::float_(1.0), c(1))));  // float operand
  // Conversions and calls take the folded operand but are kept themselves, so %7 is still named by
  // the call's second argument.
  is.push_back(inst(7, K::SIToFP{IrType::F64{}, v(2)}));
  is.push_back(inst(8, K::FPToSI{IrType::I32{}, v(1)}));
  is.push_back(inst(9, K::Call{IrType::Void{}, "g", {v(2), v(7)}, false}));
  is.push_back(inst(10, K::GetElementPtr{v(0), {v(1)}}));
  // 9 < 10 folds to 1, which must reach the terminator below as well as ordinary instructions.
  is.push_back(inst(11, K::ICmp{CmpPredicate::Slt, IrType::I32{}, v(2), c(10)}));
  // Only the condition is replaced; the pass keeps the conditional branch with both of its
  // targets.
  entry.terminator = Terminator::CondBr{v(11), "a", "b"};
  // The reference taken to the entry block's instructions is of no use after this move, so the
  // block has to be complete by now.
  f.blocks.push_back(std::move(entry));
  f.blocks.push_back(BasicBlock{"a", {}, Terminator::Ret{v(2)}});
  f.blocks.push_back(BasicBlock{"b", {}, Terminator::Ret{v(3)}});

  opt::constant_propagation::run_until_fixpoint(f);
  EXPECT_EQ(print(f),
            "define i64 @f() {\n"
            "entry:\n"
            "    %0 = alloca i64\n"
            "    %3 = sdiv i64 9, 0\n"
            "    store i64 9, ptr %0\n"
            "    %4 = load i64, i64* %0\n"
            "    %5 = add i64 %4, 1\n"
            "    %6 = add i64 1, 1\n"
            "    %7 = sitofp 9 to f64\n"
            "    %8 = fptosi 3 to i32\n"
            "    %9 = call void @g(9, %7)\n"
            "    %10 = getelementptr %0, 3\n"
            "    br i1 1, label %a, label %b\n"
            "a:\n"
            "    ret 9\n"
            "b:\n"
            "    ret %3\n"
            "}\n");
}

TEST(ConstantPropagationTest, FunctionWithoutFoldsIsUnchanged) {
  Function f;
  f.name = "f";
  f.blocks.push_back(BasicBlock{"entry", {inst(0, InstructionKind::Alloca{IrType::I32{}})}, Terminator::Ret{}});
  // Taken before the run because the pass changes the function in place.
  std::string before = print(f);
  opt::constant_propagation::run_until_fixpoint(f);
  EXPECT_EQ(print(f), before);
}

TEST(ConstantPropagationTest, ReadsBeforeTheirValueAndNarrowZeroExtensions) {
  using K = InstructionKind;
  Function f;
  f.name = "f";
  f.return_type = IrType::I64{};
  // Block "a" comes first in the list but reads what "b" computes.
  BasicBlock a{"a", {}, std::nullopt};
  // %2 is computed in block b, so this folds only if values are found regardless of list order: -1
  // * 2 + 1 = -1.
  a.instructions.push_back(inst(3, binop(BinOpKind::Add, v(2), c(1))));
  // The instruction is given only its target type, so the source width has to come from %1. That
  // is an i8 holding -1, which zero-extends to 255 and not to a 64-bit -1.
  a.instructions.push_back(inst(4, K::ZExt{IrType::I64{}, v(1)}));
  a.terminator = Terminator::Ret{v(3)};
  BasicBlock b{"b", {}, std::nullopt};
  b.instructions.push_back(inst(1, binop(BinOpKind::Sub, c(0), c(1), IrType::I8{})));
  b.instructions.push_back(inst(2, binop(BinOpKind::Mul, v(1), c(2))));
  b.terminator = Terminator::Ret{v(4)};
  f.blocks.push_back(std::move(a));
  f.blocks.push_back(std::move(b));

  opt::constant_propagation::run_until_fixpoint(f);
  EXPECT_EQ(print(f),
            "define i64 @f() {\n"
            "a:\n"
            "    %4 = zext 255 to i64\n"
            "    ret -1\n"
            "b:\n"
            "    ret %4\n"
            "}\n");
}

// A read placed before its value needs a second pass; what comes back is
// what the folded function reads, and nothing when nothing folded.
TEST(ConstantPropagationTest, SecondPassForEarlyReadsAndTheReadSetLeft) {
  using K = InstructionKind;
  Function f;
  f.name = "f";
  f.return_type = IrType::I64{};
  BasicBlock entry{"entry", {}, Terminator::Br{"b"}};
  entry.instructions.push_back(inst(0, K::Alloca{IrType::I64{}}));
  // Reads %2 ahead of its definition. When %2 becomes 3 * 3 = 9 this becomes 10, and the store
  // below must then receive that 10.
  entry.instructions.push_back(inst(3, binop(BinOpKind::Add, v(2), c(1))));
  entry.instructions.push_back(Instruction{std::nullopt, K::Store{IrType::I64{}, v(3), v(0)}});
  BasicBlock b{"b", {}, Terminator::Ret{v(4)}};
  b.instructions.push_back(inst(1, binop(BinOpKind::Add, c(1), c(2))));
  b.instructions.push_back(inst(2, binop(BinOpKind::Mul, v(1), c(3))));
  b.instructions.push_back(inst(4, K::Load{IrType::I64{}, v(0)}));
  f.blocks.push_back(std::move(entry));
  f.blocks.push_back(std::move(b));

  // The result is an optional set of the value ids still read after folding.
  auto used = opt::constant_propagation::run_until_fixpoint(f);
  EXPECT_EQ(print(f),
            "define i64 @f() {\n"
            "entry:\n"
            "    %0 = alloca i64\n"
            "    store i64 10, ptr %0\n"
            "    br label %b\n"
            "b:\n"
            "    %4 = load i64, i64* %0\n"
            "    ret %4\n"
            "}\n");
  ASSERT_TRUE(used.has_value());
  auto want = opt::analysis::used_values(f);
  // Recomputing the reads from the folded function checks the returned set id by id. Only %0, used
  // by the store and the load, and %4, used by the return, are left; %5 was never defined and must
  // test false.
  for (uint64_t id = 0; id < 6; ++id) EXPECT_EQ(used->test(id), want.count(Value{id}) != 0) << id;

  // The function is already folded, so a further run finds nothing and returns an empty optional.
  EXPECT_FALSE(opt::constant_propagation::run_until_fixpoint(f).has_value());
}

}  // namespace
