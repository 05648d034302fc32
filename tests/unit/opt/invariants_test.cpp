// Whatever the shape of a function, the optimizer leaves no operand naming a
// removed instruction and keeps every parameter slot in place.
#include <gtest/gtest.h>

#include <random>
#include <unordered_set>

#include "ir/ir.h"
#include "ir/printer.h"
#include "ir/visit.h"
#include "opt/opt.h"

using namespace ir::ir;
using K = InstructionKind;

namespace {

// Generates a function from a seed. Ids are handed out in the order the instructions are made, and
// operands sit in braced lists, which C++ evaluates left to right, so a failing seed can be
// replayed.
struct Gen {
  std::mt19937_64 rng;
  uint64_t next = 0;
  std::vector<uint64_t> defined;  // results so far, in any block

  explicit Gen(uint64_t seed) : rng(seed) {}
  // Uniform in 0 to n - 1. n must not be 0, since n - 1 would wrap; operand() tests for an empty
  // list before it picks from it.
  uint64_t pick(uint64_t n) { return std::uniform_int_distribution<uint64_t>(0, n - 1)(rng); }

  // Gives a constant from -3 to 3, zero included, or an earlier result from any block, even one
  // that control may not have passed through.
  Operand operand() {
    if (defined.empty() || pick(3) == 0) return Operand::int_(static_cast<int64_t>(pick(7)) - 3);
    return Operand::value(defined[pick(defined.size())]);
  }
  IrType int_type() {
    static const IrType types[] = {IrType::I8{}, IrType::I32{}, IrType::I64{}};
    return types[pick(3)];
  }
  // The argument is built before the id is recorded, so an instruction cannot name its own result.
  Instruction with_result(InstructionKind kind) {
    defined.push_back(next);
    return Instruction{Value{next++}, std::move(kind)};
  }
  Instruction instruction() {
    switch (pick(7)) {
      case 0: return with_result(K::Alloca{IrType::I32{}});
      case 1: return with_result(K::Load{IrType::I32{}, operand()});
      case 2: return Instruction{std::nullopt, K::Store{IrType::I32{}, operand(), operand()}};
      // The bounds 10 here and 13 for BinOpKind below go with the enumerators the casts may reach,
      // and have to follow those enums.
      case 3: return with_result(K::ICmp{static_cast<CmpPredicate>(pick(10)), int_type(), operand(), operand()});
      case 4: return with_result(K::Call{IrType::I32{}, "g", {operand(), operand()}, false});
      case 5: return with_result(K::SExt{IrType::I64{}, operand()});
      default: return with_result(K::BinOp{static_cast<BinOpKind>(pick(13)), int_type(), operand(), operand()});
    }
  }

  Function function() {
    Function f;
    f.name = "f";
    f.return_type = IrType::I32{};
    std::size_t params = pick(3);
    for (std::size_t i = 0; i < params; ++i) f.params.push_back({"p", IrType::I32{}});
    std::size_t blocks = 1 + pick(6);
    for (std::size_t b = 0; b < blocks; ++b) {
      BasicBlock block{b == 0 ? "entry" : "b" + std::to_string(b), {}, std::nullopt};
      // One slot for each parameter opens the entry block, ahead of any random alloca;
      // parameter_slots() relies on that order.
      if (b == 0)
        for (std::size_t i = 0; i < params; ++i) block.instructions.push_back(with_result(K::Alloca{IrType::I32{}}));
      std::size_t count = pick(8);
      for (std::size_t i = 0; i < count; ++i) block.instructions.push_back(instruction());
      // With 3 blocks the labels run from b1 to b4, while only b1 and b2 exist.
      auto label = [&] { return "b" + std::to_string(1 + pick(blocks + 1)); };  // may name no block
      switch (pick(5)) {
        case 0: block.terminator = Terminator::Br{label()}; break;
        case 1: block.terminator = Terminator::CondBr{operand(), label(), label()}; break;
        case 2: block.terminator = Terminator::Ret{operand()}; break;
        case 3: block.terminator = Terminator::Ret{}; break;
        default: break;  // no terminator
      }
      f.blocks.push_back(std::move(block));
    }
    return f;
  }
};

// Ids of the first allocas in the entry block, as many as there are parameters; later allocas are
// ordinary locals.
std::vector<uint64_t> parameter_slots(const Function& f) {
  std::vector<uint64_t> slots;
  for (const Instruction& i : f.blocks[0].instructions)
    if (slots.size() < f.params.size() && i.kind.is<K::Alloca>()) slots.push_back(i.result->id);
  return slots;
}

TEST(OptimizerInvariantsTest, NoDanglingValuesAndParameterSlotsStay) {
  for (uint64_t seed = 0; seed < 500; ++seed) {
    Gen gen(seed);
    Module m;
    m.functions.push_back(gen.function());
    // Read before optimize(), which rewrites the module in place.
    std::vector<uint64_t> slots = parameter_slots(m.functions[0]);
    ASSERT_TRUE(opt::optimize(m).ok());
    const Function& f = m.functions[0];
    std::string text = ir::printer::IrPrinter::print_module(m);

    EXPECT_EQ(parameter_slots(f), slots) << "seed " << seed << "\n" << text;
    EXPECT_EQ(f.blocks[0].label, "entry");
    // Results are gathered from all blocks first, so the operand check does not depend on block
    // order.
    std::unordered_set<uint64_t> results;
    for (const BasicBlock& b : f.blocks)
      for (const Instruction& i : b.instructions)
        if (i.result) {
          EXPECT_TRUE(results.insert(i.result->id).second) << "seed " << seed;
        }
    for (const BasicBlock& b : f.blocks) {
      ir::visit::for_each_operand(b, [&](const Operand& op) {
        // Constant operands give null here and have nothing to look up.
        if (const Value* v = op.as_value()) {
          EXPECT_TRUE(results.count(v->id)) << "seed " << seed << " %" << v->id << "\n" << text;
        }
      });
    }
  }
}

}  // namespace
