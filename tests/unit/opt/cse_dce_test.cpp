/*
 * Builds small IR functions by hand, runs common-subexpression merging, dead-code elimination, the
 * analyses or the whole optimizer on them, and compares what is left. The passes change a function
 * in place, so most tests print its blocks afterwards and match the exact text, while the analysis
 * tests compare sets of ids or block indices. Result ids are chosen by hand and survive the
 * passes, which is why the expected text has gaps in its numbering where instructions were
 * deleted. The last test runs the optimizer on a very large function against a time limit.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "ir/ir.h"
#include "ir/printer.h"
#include "opt/analysis.h"
#include "opt/common_subexpr.h"
#include "opt/dead_code_elimination.h"
#include "opt/opt.h"

using namespace ir::ir;
using K = InstructionKind;

namespace {

// The caller picks the result id. Nothing here checks that it is unique or that operands refer to
// a defined value, so a test must keep its own numbering straight.
Instruction inst(uint64_t result, InstructionKind kind) { return Instruction{Value{result}, std::move(kind)}; }
// A store has no result, hence the nullopt. The type is that of the stored value, not of the
// pointer.
Instruction store(Operand value, Operand ptr, IrType ty = IrType::I32{}) {
  return Instruction{std::nullopt, K::Store{std::move(ty), std::move(value), std::move(ptr)}};
}
// Refers to a value by id alone, so a test may name one that no instruction defines, as the
// used-values test does.
Operand v(uint64_t id) { return Operand::value(id); }
Operand c(int64_t n) { return Operand::int_(n); }
Operand f(double d) { return Operand::float_(d); }
// The type defaults to I32 even when an operand is a float; tests that need another type pass it
// last.
InstructionKind binop(BinOpKind op, Operand l, Operand r, IrType ty = IrType::I32{}) {
  return K::BinOp{op, std::move(ty), std::move(l), std::move(r)};
}
InstructionKind icmp(CmpPredicate p, Operand l, Operand r) { return K::ICmp{p, IrType::I32{}, std::move(l), std::move(r)}; }
InstructionKind alloca_i32() { return K::Alloca{IrType::I32{}}; }
InstructionKind load(uint64_t ptr) { return K::Load{IrType::I32{}, v(ptr)}; }

// The parameter count only fills the signature. A test that passes one must also put that many
// allocas at the start of the entry block, since those are the parameters' slots. The return type
// is I32 whatever the terminator returns.
Function fn(BlockList blocks, std::size_t params = 0) {
  Function fun;
  fun.name = "f";
  fun.return_type = IrType::I32{};
  for (std::size_t i = 0; i < params; ++i) fun.params.push_back({"p" + std::to_string(i), IrType::I32{}});
  fun.blocks = std::move(blocks);
  return fun;
}

// The body lines only, without the header and closing brace.
std::string body(const Function& fun) {
  std::string out;
  for (const auto& b : fun.blocks) ir::printer::IrPrinter::print_block(out, b);
  return out;
}

// Covers the places where a merged value can be read: binary operands, conversions, call
// arguments, a stored value and the branch condition. All of them must switch to the kept id, so
// %4 becomes %3 and %11 becomes %10. The two loads of %0 look alike but both stay, as loads are
// not merged.
TEST(CommonSubexprTest, MergesRepeatsWithinABlock) {
  Function fun = fn({BasicBlock{"entry",
                                {inst(0, alloca_i32()), inst(1, load(0)), inst(2, load(0)),
                                 inst(3, binop(BinOpKind::Add, v(1), v(2))), inst(4, binop(BinOpKind::Add, v(1), v(2))),
                                 inst(5, binop(BinOpKind::Mul, v(3), c(2))), inst(6, binop(BinOpKind::Mul, v(4), c(2))),
                                 inst(7, K::SIToFP{IrType::F64{}, v(4)}), inst(8, K::FPToSI{IrType::I32{}, v(4)}),
                                 inst(9, K::Call{IrType::I32{}, "g", {v(4), v(6)}, false}),
                                 inst(10, icmp(CmpPredicate::Slt, v(1), v(2))), inst(11, icmp(CmpPredicate::Slt, v(1), v(2))),
                                 store(v(4), v(0))},
                                Terminator::CondBr{v(11), "entry", "entry"}}});
  opt::common_subexpr::eliminate_common_subexprs(fun);
  // %4 and %11 go; %6 now repeats %5 but stays until a later run.
  EXPECT_EQ(body(fun),
            "entry:\n"
            "    %0 = alloca i32\n"
            "    %1 = load i32, i32* %0\n"
            "    %2 = load i32, i32* %0\n"
            "    %3 = add i32 %1, %2\n"
            "    %5 = mul i32 %3, 2\n"
            "    %6 = mul i32 %3, 2\n"
            "    %7 = sitofp %3 to f64\n"
            "    %8 = fptosi %3 to i32\n"
            "    %9 = call i32 @g(%3, %6)\n"
            "    %10 = icmp slt i32 %1, %2\n"
            "    store i32 %3, ptr %0\n"
            "    br i1 %10, label %entry, label %entry\n");
}

// The table grows while a block is walked: the operations seen before it
// grew are still found after.
TEST(CommonSubexprTest, FindsRepeatsAcrossTheTableGrowing) {
  // Two rounds of the same 5000 additions give ids 2 to 10001. The second round starts at id 5002,
  // which repeats %2, and ends at id 10001, which repeats %5001.
  constexpr int kOps = 5000;
  InstructionList insts{inst(0, alloca_i32()), inst(1, load(0))};
  for (int k = 0; k < 2 * kOps; ++k) insts.push_back(inst(2 + k, binop(BinOpKind::Add, v(1), c(k % kOps))));
  insts.push_back(store(v(2 + kOps), v(0)));
  Function fun = fn({BasicBlock{"entry", std::move(insts), Terminator::Ret{v(2 + 2 * kOps - 1)}}});
  opt::common_subexpr::eliminate_common_subexprs(fun);
  const auto& kept = fun.blocks[0].instructions;
  // The alloca and the load, one copy of each addition, and the store: 5003 in all.
  ASSERT_EQ(kept.size(), 2u + kOps + 1);
  // The store named the first repeat, the return the last: both now name
  // the operation they repeat.
  EXPECT_EQ(*kept.back().kind.as<K::Store>()->value.as_value(), Value{2});
  EXPECT_EQ(*std::get<Terminator::Ret>(fun.blocks[0].terminator->v).value->as_value(), Value{2 + kOps - 1});
}

// The second dead-code step with the merging riding on its walks leaves what
// merging and then that step leave.
TEST(CommonSubexprTest, MergingOnTheDeadCodeWalksMatchesMergingFirst) {
  // Returns a fresh function on each call, because both routes modify their input and must start
  // from the same code. The single parameter makes %0 a parameter slot.
  auto make = [] {
    return fn({BasicBlock{"entry",
                          {inst(0, alloca_i32()), inst(1, load(0)), inst(2, load(0)),
                           inst(3, binop(BinOpKind::Add, v(1), v(2))), inst(4, binop(BinOpKind::Add, v(1), v(2))),
                           inst(5, binop(BinOpKind::Mul, v(3), c(2))), inst(6, binop(BinOpKind::Mul, v(4), c(2))),
                           inst(7, K::SIToFP{IrType::F64{}, v(4)}), inst(8, load(0)),
                           inst(9, icmp(CmpPredicate::Slt, v(1), v(2))), inst(10, icmp(CmpPredicate::Slt, v(1), v(2))),
                           store(v(6), v(0))},
                          Terminator::CondBr{v(10), "entry", "entry"}}},
              1);
  };
  // The reference route. Merging turns %4 into %3 and %10 into %9, then the dead-code step drops
  // %5, %7 and %8, which nobody reads. %6 survives because the store reads it.
  Function apart = make();
  opt::common_subexpr::eliminate_common_subexprs(apart);
  opt::dead_code_elimination::run_on_reachable(apart);
  Function fused = make();
  // The repeats are found before the step starts, as an argument is evaluated before the call, and
  // the step then applies them while it deletes.
  opt::dead_code_elimination::run_on_reachable(fused, opt::common_subexpr::find_repeats(fused));
  EXPECT_EQ(body(fused), body(apart));
  // Spelling out the text as well keeps the test from passing when both routes go wrong in the
  // same way.
  EXPECT_EQ(body(fused),
            "entry:\n"
            "    %0 = alloca i32\n"
            "    %1 = load i32, i32* %0\n"
            "    %2 = load i32, i32* %0\n"
            "    %3 = add i32 %1, %2\n"
            "    %6 = mul i32 %3, 2\n"
            "    %9 = icmp slt i32 %1, %2\n"
            "    store i32 %6, ptr %0\n"
            "    br i1 %9, label %entry, label %entry\n");
}

// Each instruction differs from the others in one part of what identifies an operation: operator,
// type, operand or operand order. 0.0 and -0.0 compare equal as doubles but must stay separate,
// since multiplying by them can give zeros of different sign. 1 + %1 is not matched with %1 + 1,
// so operands are not reordered.
TEST(CommonSubexprTest, KeepsDifferentKeys) {
  Function fun = fn({BasicBlock{"entry",
                                {inst(0, alloca_i32()), inst(1, load(0)),
                                 inst(2, binop(BinOpKind::Mul, v(1), f(2.0), IrType::F64{})),
                                 inst(3, binop(BinOpKind::Mul, v(1), f(3.0), IrType::F64{})),
                                 inst(4, binop(BinOpKind::Mul, v(1), f(0.0), IrType::F64{})),
                                 inst(5, binop(BinOpKind::Mul, v(1), f(-0.0), IrType::F64{})),
                                 inst(6, binop(BinOpKind::Add, v(1), c(1))), inst(7, icmp(CmpPredicate::Eq, v(1), c(1))),
                                 inst(8, binop(BinOpKind::Sub, v(1), c(1))), inst(9, binop(BinOpKind::Add, c(1), v(1))),
                                 inst(10, binop(BinOpKind::Add, v(1), c(1), IrType::I64{})),
                                 inst(11, binop(BinOpKind::Add, v(1), c(1), IrType::ptr(IrType::I8{}))),
                                 inst(12, binop(BinOpKind::Mul, v(1), f(2.0), IrType::F64{})),
                                 inst(13, binop(BinOpKind::Sub, f(-0.0), f(0.5), IrType::F32{})),
                                 inst(14, binop(BinOpKind::Sub, f(-0.0), f(0.5), IrType::F64{}))},
                                Terminator::Ret{v(12)}}});
  opt::common_subexpr::eliminate_common_subexprs(fun);
  // Only the I64/pointer pair and the second multiplication by 2.0 merge:
  // an I32 and an I64 addition compute different values, and so do an F32
  // and an F64 operation of the same constants.
  std::string text = body(fun);
  // The search includes " =" so that it finds the definition of a value and not a use of it.
  EXPECT_EQ(text.find("%11 ="), std::string::npos) << text;
  EXPECT_EQ(text.find("%12 ="), std::string::npos) << text;
  for (const char* kept : {"%2 =", "%3 =", "%4 =", "%5 =", "%6 =", "%7 =", "%8 =", "%9 =", "%10 =", "%13 =", "%14 ="})
    EXPECT_NE(text.find(kept), std::string::npos) << kept;
  // The return named %12, so this shows that the terminator was rewritten to the kept
  // multiplication.
  EXPECT_NE(text.find("ret %2\n"), std::string::npos);
}

// The same negation in the then- and the else-branch: the else-branch must
// not read a value computed only on the then-path.
TEST(CommonSubexprTest, NeverMergesAcrossBlocks) {
  // Neither branch target runs before the other, so %2 would be undefined on the path through
  // "else" if %3 were replaced by it.
  Function fun = fn({BasicBlock{"entry", {inst(0, alloca_i32()), inst(1, load(0))}, Terminator::CondBr{v(1), "then", "else"}},
                     BasicBlock{"then", {inst(2, binop(BinOpKind::Sub, c(0), v(1)))}, Terminator::Ret{v(2)}},
                     BasicBlock{"else", {inst(3, binop(BinOpKind::Sub, c(0), v(1)))}, Terminator::Ret{v(3)}}});
  std::string before = body(fun);
  opt::common_subexpr::eliminate_common_subexprs(fun);
  EXPECT_EQ(body(fun), before);
}

TEST(AnalysisTest, UsedValuesCoverEveryOperandPosition) {
  // Each operand has an id of its own, so a position the analysis skips shows up as one missing
  // number. For example, 8 is the base and 9 the index of the GetElementPtr, and 15 is the branch
  // condition.
  Function fun = fn({BasicBlock{"entry",
                                {inst(0, alloca_i32()), inst(1, load(0)), store(v(2), v(3)),
                                 inst(4, K::Call{IrType::I32{}, "g", {v(5), c(1), v(6)}, false}),
                                 inst(7, K::GetElementPtr{v(8), {v(9)}}), inst(10, K::Trunc{IrType::I8{}, v(11)}),
                                 inst(12, icmp(CmpPredicate::Ne, v(13), v(14)))},
                                Terminator::CondBr{v(15), "a", "b"}},
                     BasicBlock{"a", {}, Terminator::Ret{v(16)}}, BasicBlock{"b", {}, Terminator::Ret{c(0)}}});
  auto used = opt::analysis::used_values(fun);
  // Copied into an ordered set so the comparison does not depend on the order of the result. Ids
  // 1, 4, 7, 10 and 12 are defined but never read and so must be absent; constants add nothing.
  std::set<uint64_t> ids;
  for (const Value& val : used) ids.insert(val.id);
  EXPECT_EQ(ids, (std::set<uint64_t>{0, 2, 3, 5, 6, 8, 9, 11, 13, 14, 15, 16}));
}

TEST(AnalysisTest, ReachableBlocks) {
  // Results are positions in this list, starting at 0, because labels can repeat. The walk goes
  // from entry to "a" at 1 and then to the second "dup" at 3. "nowhere" matches no block and adds
  // nothing. "loop" branches to itself, but that does not make it reachable from the entry.
  Function fun = fn({
      BasicBlock{"entry", {}, Terminator::CondBr{c(0), "a", "nowhere"}},  // constant cond: both count
      BasicBlock{"a", {}, Terminator::Br{"dup"}},
      BasicBlock{"dup", {}, Terminator::Ret{}},    // shadowed by the later "dup"
      BasicBlock{"dup", {}, std::nullopt},         // no terminator: no successor
      BasicBlock{"island", {}, Terminator::Br{"a"}},
      BasicBlock{"loop", {}, Terminator::Br{"loop"}},
  });
  auto reach = opt::analysis::reachable_blocks(fun);
  EXPECT_EQ(std::set<std::size_t>(reach.begin(), reach.end()), (std::set<std::size_t>{0, 1, 3}));
}

// The call's result %5 is unread, yet it stays because the call may have effects. The slot %2
// stays because a store still writes to it, while %3 has no user at all and goes. %0 remains
// although its only load, %4, is deleted.
TEST(DeadCodeTest, DeletesUnreadResultsButKeepsEffectsAndParameterSlots) {
  // int f(int a, int b) { return b; } plus dead code.
  Function fun = fn({BasicBlock{"entry",
                                {inst(0, alloca_i32()), inst(1, alloca_i32()), inst(2, alloca_i32()),  // a, b, x
                                 inst(3, alloca_i32()),                                               // never used
                                 store(c(5), v(2)), inst(4, load(0)),
                                 inst(5, K::Call{IrType::I32{}, "g", {}, false}), inst(6, load(1)),
                                 inst(7, K::GlobalAddr{"gv"}), inst(8, K::SExt{IrType::I64{}, v(6)})},
                                Terminator::Ret{v(6)}},
                     BasicBlock{"post_goto0", {inst(9, load(2))}, Terminator::Ret{v(9)}}},
                    2);
  opt::dead_code_elimination::run(fun);
  EXPECT_EQ(body(fun),
            "entry:\n"
            "    %0 = alloca i32\n"
            "    %1 = alloca i32\n"
            "    %2 = alloca i32\n"
            "    store i32 5, ptr %2\n"
            "    %5 = call i32 @g()\n"
            "    %6 = load i32, i32* %1\n"
            "    ret %6\n");
}

// The constant condition is not folded by this pass, so both targets stay. The survivors keep
// their place in the list, "c" before "b", even though the branch names "b" first. A branch to a
// label without a block is left as it is.
TEST(DeadCodeTest, UnreachableBlocksGoAndOrderIsKept) {
  Function fun = fn({BasicBlock{"entry", {}, Terminator::CondBr{c(1), "b", "c"}}, BasicBlock{"dead", {}, Terminator::Br{"b"}},
                     BasicBlock{"c", {}, Terminator::Br{"missing"}}, BasicBlock{"b", {}, Terminator::Ret{c(0)}}});
  opt::dead_code_elimination::run(fun);
  EXPECT_EQ(body(fun),
            "entry:\n"
            "    br i1 1, label %b, label %c\n"
            "c:\n"
            "    br label %missing\n"
            "b:\n"
            "    ret 0\n");
}

// goto L; int x; L: x = 3; return x;  -- x's slot is declared in a block
// nothing reaches but used after the label.
TEST(DeadCodeTest, SlotDeclaredAfterAJumpMovesToTheEntryBlock) {
  // Only what reachable code needs is rescued from "post_goto1". %2 is used in "lbl_L", so its
  // alloca moves to the entry block; %3 is used nowhere and disappears with its block. %4 is a
  // load and cannot be moved the same way, so its use in %6 becomes undef.
  Function fun = fn({BasicBlock{"entry", {inst(0, alloca_i32()), inst(1, alloca_i32())}, Terminator::Br{"lbl_L"}},
                     BasicBlock{"post_goto1", {inst(2, alloca_i32()), inst(3, alloca_i32()), inst(4, load(0))},
                                Terminator::Br{"lbl_L"}},
                     BasicBlock{"lbl_L", {store(c(3), v(2)), inst(5, load(2)), inst(6, binop(BinOpKind::Add, v(5), v(4)))},
                                Terminator::Ret{v(6)}}},
                    1);
  opt::dead_code_elimination::run(fun);
  EXPECT_EQ(body(fun),
            "entry:\n"
            "    %0 = alloca i32\n"
            "    %2 = alloca i32\n"
            "    br label %lbl_L\n"
            "lbl_L:\n"
            "    store i32 3, ptr %2\n"
            "    %5 = load i32, i32* %2\n"
            "    %6 = add i32 %5, undef\n"
            "    ret %6\n");
}

// release is true only for the call that takes away the last reader. A further call, or one for an
// id never added, returns false and must not push the count below zero.
TEST(UseCountsTest, CountsAndReleasesBelowAndBeyondTheBound) {
  // Ids from 8 up lie beyond the bound given here, so 1000 and 2000 check that such ids are
  // counted by the same rules as 3, 4 and 5.
  opt::analysis::UseCounts counts(8);
  for (uint64_t id : {3, 3, 5, 1000, 1000}) counts.add(id);
  EXPECT_TRUE(counts.test(3));
  EXPECT_FALSE(counts.test(4));
  EXPECT_TRUE(counts.test(1000));
  EXPECT_FALSE(counts.release(3));  // one reader left
  EXPECT_TRUE(counts.release(3));   // the last
  EXPECT_FALSE(counts.test(3));
  EXPECT_FALSE(counts.release(3));  // nothing left to take
  EXPECT_FALSE(counts.release(4));  // never counted
  EXPECT_TRUE(counts.release(5));
  EXPECT_FALSE(counts.release(1000));
  EXPECT_TRUE(counts.release(1000));
  EXPECT_FALSE(counts.test(1000));
  EXPECT_FALSE(counts.release(2000));
}

// The first dead-code step says whether some value lost its last reader;
// only then can a second step delete anything, and then it does.
TEST(DeadCodeTest, FirstStepSaysWhenASecondStepHasWork) {
  // orphans is the expected return value of the first step, and also whether a second step changes
  // the function.
  struct Case {
    const char* what;
    BlockList blocks;
    bool orphans;
  };
  // A step deletes one layer of dead values. In the dead-add case it removes %2, which leaves the
  // load %1 without a reader, so the result is true and the second step has %1 to delete. In the
  // dead-load case %0 loses one reader but %2 still reads it, so the result is false.
  Case cases[] = {
      {"nothing dead", {BasicBlock{"entry", {inst(0, alloca_i32()), inst(1, load(0))}, Terminator::Ret{v(1)}}}, false},
      {"a dead load whose slot is still read",
       {BasicBlock{"entry", {inst(0, alloca_i32()), inst(1, load(0)), inst(2, load(0))}, Terminator::Ret{v(2)}}},
       false},
      {"a dead add, the last reader of its operand",
       {BasicBlock{"entry", {inst(0, alloca_i32()), inst(1, load(0)), inst(2, binop(BinOpKind::Add, v(1), c(1)))},
                   Terminator::Ret{c(0)}}},
       true},
      {"a dropped block, the last reader",
       {BasicBlock{"entry", {inst(0, alloca_i32()), inst(1, load(0))}, Terminator::Ret{c(0)}},
        BasicBlock{"dead", {}, Terminator::Ret{v(1)}}},
       true},
      {"a dropped block reading what is read elsewhere too",
       {BasicBlock{"entry", {inst(0, alloca_i32()), inst(1, load(0))}, Terminator::Ret{v(1)}},
        BasicBlock{"dead", {store(v(1), v(0))}, Terminator::Ret{v(1)}}},
       false},
  };
  for (Case& c : cases) {
    Function once = fn(c.blocks);
    EXPECT_EQ(opt::dead_code_elimination::run(once), c.orphans) << c.what;
    // Copied after the first step, so that the two bodies differ only by the second one. The step
    // for reachable code is enough here, since the first has already dropped the unreachable
    // blocks.
    Function twice = once;
    opt::dead_code_elimination::run_on_reachable(twice);
    EXPECT_EQ(body(twice) != body(once), c.orphans) << c.what;
  }
}

TEST(OptimizeTest, PipelineOnAWholeModule) {
  Module m;
  // int main() { return 1 + 2; }
  m.functions.push_back(fn({BasicBlock{"entry", {inst(0, binop(BinOpKind::Add, c(1), c(2)))}, Terminator::Ret{v(0)}},
                            BasicBlock{"post_goto0", {}, Terminator::Ret{c(0)}}}));
  // fn names every function "f", so the name is replaced afterwards.
  m.functions.back().name = "main";
  // A load, an add on it and a mul on that, nobody reading the mul: the mul
  // goes in the first elimination, the add in the second, the load stays.
  // The two identical negations merge once the first CSE makes them equal.
  m.functions.push_back(fn({BasicBlock{"entry",
                                       {inst(0, alloca_i32()), inst(1, load(0)), inst(2, binop(BinOpKind::Add, v(1), c(1))),
                                        inst(3, binop(BinOpKind::Mul, v(2), c(2))),
                                        inst(4, binop(BinOpKind::Mul, c(2), c(3))),
                                        inst(5, binop(BinOpKind::Sub, v(4), v(1))),
                                        inst(6, binop(BinOpKind::Sub, c(6), v(1))),
                                        inst(7, binop(BinOpKind::Add, v(5), v(6)))},
                                       Terminator::Ret{v(7)}}}));
  // A declaration has no body to optimize, but this one is given a block with an addition of
  // constants on purpose. The same addition is folded away in main, so finding it still there
  // shows that declarations are skipped.
  Function decl;
  decl.name = "ext";
  decl.is_declaration = true;
  decl.blocks.push_back(BasicBlock{"entry", {inst(0, binop(BinOpKind::Add, c(1), c(2)))}, std::nullopt});
  m.functions.push_back(decl);

  ASSERT_TRUE(opt::optimize(m).ok());
  // The addition is folded to 3 and put straight into the return, after which %0 has no reader and
  // goes. The unreachable block goes too.
  EXPECT_EQ(body(m.functions[0]),
            "entry:\n"
            "    ret 3\n");
  // %4 is 2 * 3, so %5 and %6 both become 6 - %1. %6 then merges into %5, and %7 ends up adding %5
  // to itself.
  EXPECT_EQ(body(m.functions[1]),
            "entry:\n"
            "    %0 = alloca i32\n"
            "    %1 = load i32, i32* %0\n"
            "    %5 = sub i32 6, %1\n"
            "    %7 = add i32 %5, %5\n"
            "    ret %7\n");
  EXPECT_EQ(m.functions[2].blocks[0].instructions.size(), 1u);
}

TEST(OptimizeTest, EmptyModuleIsFine) {
  Module m;
  EXPECT_TRUE(opt::optimize(m).ok());
}

}  // namespace

namespace {

// Tens of thousands of duplicates and dead values in one function: every
// pass must stay linear (rewriting per duplicate would take minutes). The
// bound leaves room for sanitizer builds on a busy machine.
TEST(OptimizeTest, LargeFunctionStaysFast) {
  // Each round appends four instructions and uses three ids, so the function starts with 160002
  // instructions.
  constexpr uint64_t kPairs = 40000;
  InstructionList is;
  is.push_back(inst(0, alloca_i32()));
  is.push_back(inst(1, load(0)));
  uint64_t next = 2;
  for (uint64_t i = 0; i < kPairs; ++i) {
    is.push_back(inst(next, binop(BinOpKind::Add, v(1), c(static_cast<int64_t>(i)))));
    is.push_back(inst(next + 1, binop(BinOpKind::Add, v(1), c(static_cast<int64_t>(i)))));
    // Stores the duplicate, not the first addition, so each round has an operand that merging must
    // rewrite. This store is also what keeps the first addition alive once the multiplication is
    // gone.
    is.push_back(store(v(next + 1), v(0)));
    is.push_back(inst(next + 2, binop(BinOpKind::Mul, v(next), c(3))));  // dead
    next += 3;
  }
  Module m;
  m.functions.push_back(fn({BasicBlock{"entry", std::move(is), Terminator::Ret{v(1)}}}));
  // Started after the function is built, so only the optimizer is timed. steady_clock does not
  // jump when the system time is changed.
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(opt::optimize(m).ok());
  auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Each round keeps one addition and one store, which with the alloca and the load makes 80002.
  // The exact count also means that the addition of 0 in the first round is not simplified away.
  EXPECT_EQ(m.functions[0].blocks[0].instructions.size(), 2 + 2 * kPairs);
  EXPECT_LT(seconds, 30.0);
}

}  // namespace
