// The packed IR pieces: an operand's one tag byte shared by the constant
// kinds and the value number, a block's "no terminator yet" kept in the
// terminator's tag, the small fields kept in a type's tail padding, and a
// label's text kept inline.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ir/ir.h"

using namespace ir::ir;
using K = InstructionKind;

namespace {

struct Case {
  const char* name;
  Operand op;
  bool is_value;
  std::optional<int64_t> as_int;
};

// Payloads that collide on purpose: value 5 and int 5, int 0 and float 0.0
// and null (all zero bits), -0.0 and 0.0, one NaN and another.
std::vector<Case> cases() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  return {
      {"int 0", Operand::int_(0), false, 0},
      {"int 5", Operand::int_(5), false, 5},
      {"int -1", Operand::int_(-1), false, -1},
      {"float 0.0", Operand::float_(0.0), false, std::nullopt},
      {"float -0.0", Operand::float_(-0.0), false, std::nullopt},
      {"float nan", Operand::float_(nan), false, std::nullopt},
      {"float -nan", Operand::float_(-nan), false, std::nullopt},
      {"null", Operand(Constant(Constant::Null{})), false, std::nullopt},
      {"undef", Operand(Constant(Constant::Undef{})), false, std::nullopt},
      {"value 0", Operand::value(0), true, std::nullopt},
      {"value 5", Operand::value(5), true, std::nullopt},
      {"value 2^40", Operand::value(uint64_t{1} << 40), true, std::nullopt},
  };
}

}  // namespace

TEST(Operand, AccessorsAndEqualityTableOfCases) {
  const std::vector<Case> all = cases();
  for (const Case& c : all) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.op.is<Value>(), c.is_value);
    EXPECT_EQ(c.op.is<Constant>(), !c.is_value);
    EXPECT_EQ(c.op.tag(), c.is_value ? Operand::tag_of<Value>() : Operand::tag_of<Constant>());
    EXPECT_EQ(c.op.as_value() != nullptr, c.is_value);
    EXPECT_EQ(c.op.as<Value>(), c.op.as_value());
    EXPECT_EQ(c.op.as<Constant>() != nullptr, !c.is_value);
    EXPECT_EQ(c.op.as_int(), c.as_int);
    // Each case equals itself (a NaN included: equality is by bit pattern)
    // and a copy, and nothing else in the table.
    const Operand copy = c.op;
    EXPECT_TRUE(copy == c.op);
    for (const Case& d : all) EXPECT_EQ(c.op == d.op, &c == &d) << "against " << d.name;
  }
  EXPECT_EQ(Operand::value(uint64_t{1} << 40).as_value()->id, uint64_t{1} << 40);
  EXPECT_TRUE(Operand().as_int() == 0) << "a default operand is the integer 0";
}

TEST(Operand, ConstantKindsAndWritesThroughTheAccessors) {
  const Operand f = Operand::float_(-2.5);
  const Constant* c = f.as<Constant>();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->tag(), Constant::tag_of<Constant::Float>());
  EXPECT_EQ(c->as<Constant::Int>(), nullptr);
  EXPECT_EQ(c->as<Constant::Float>()->value, -2.5);
  EXPECT_TRUE(Constant(Constant::Null{}).is<Constant::Null>());
  EXPECT_FALSE(Constant(Constant::Null{}) == Constant(Constant::Undef{}));

  // A value rewritten through its pointer stays a value; a constant
  // written over one makes the operand a constant.
  Operand op = Operand::value(3);
  op.as_value()->id = 9;
  EXPECT_TRUE(op == Operand::value(9));
  op = Operand::int_(9);
  EXPECT_EQ(op.as_value(), nullptr);
  *op.as<Constant>() = Constant::float_(1.0);
  EXPECT_TRUE(op == Operand::float_(1.0));
  EXPECT_EQ(op.as_int(), std::nullopt);
}

TEST(MaybeTerminator, ReadsAsAnOptionalTerminator) {
  BasicBlock b{"entry", {}, std::nullopt};
  EXPECT_FALSE(b.terminator);
  EXPECT_FALSE(BasicBlock{}.terminator.has_value());
  b.terminator = Terminator::CondBr{Operand::value(1), "then0", "end1"};
  ASSERT_TRUE(b.terminator.has_value());
  EXPECT_EQ(b.terminator->as<Terminator::CondBr>()->else_label, "end1");
  b.terminator.reset();
  EXPECT_FALSE(b.terminator);
  b.terminator.emplace(Terminator::Br{"end1"});
  EXPECT_EQ((*b.terminator).as<Terminator::Br>()->target, "end1");
  // Every kind a block can end with reads as present, a Ret without a value
  // (the default terminator) included.
  for (Terminator t : {Terminator(Terminator::Ret{}), Terminator(Terminator::Ret{Operand::int_(0)}),
                       Terminator(Terminator::Unreachable{}), Terminator()}) {
    b.terminator = t;
    EXPECT_TRUE(b.terminator);
    EXPECT_EQ(b.terminator->tag(), t.tag());
  }
  b.terminator = std::nullopt;
  EXPECT_FALSE(b.terminator);
}

TEST(InstructionKind, SmallFieldsSurviveTheirTypeBeingReplaced) {
  // op, pred, variadic and named sit in the padding after the type's tag:
  // writing a type of another kind (and back) must leave them alone.
  K::BinOp bin(BinOpKind::LShr, IrType::I32{}, Operand::value(1), Operand::int_(2));
  K::ICmp cmp(CmpPredicate::Uge, IrType::I64{}, Operand::int_(3), Operand::value(4));
  K::Call call(IrType::F64{}, "callee", {Operand::value(5)}, true, 7);
  for (const IrType& t : {IrType::array(IrType::I8{}, 3), IrType::ptr(IrType::I32{}), IrType(IrType::I1{}),
                          IrType::function({IrType::I32{}}, IrType::Void{})}) {
    bin.ty = t;
    cmp.ty = IrType(t);
    call.ret_ty = t;
    EXPECT_EQ(bin.op, BinOpKind::LShr) << t.text();
    EXPECT_EQ(cmp.pred, CmpPredicate::Uge) << t.text();
    EXPECT_TRUE(call.variadic) << t.text();
    EXPECT_EQ(call.named, 7u) << t.text();
    EXPECT_EQ(bin.ty, t);
    EXPECT_EQ(call.ret_ty, t);
  }
  EXPECT_TRUE(bin.lhs == Operand::value(1) && bin.rhs == Operand::int_(2));
  EXPECT_TRUE(cmp.lhs == Operand::int_(3) && cmp.rhs == Operand::value(4));
  EXPECT_EQ(*call.callee, "callee");
  ASSERT_EQ(call.args.size(), 1u);

  // The same through the instruction's variant, moved and copied; the
  // result sits after the kind's tag and survives the kind being replaced
  // by every other kind.
  const uint64_t big = (uint64_t{1} << 56) - 2;
  Instruction inst{Value{big}, K(bin)};
  Instruction moved = std::move(inst);
  Instruction copied = moved;
  copied.kind.as<K::BinOp>()->ty = IrType::I16{};
  EXPECT_EQ(copied.kind.as<K::BinOp>()->op, BinOpKind::LShr);
  EXPECT_EQ(moved.kind.as<K::BinOp>()->ty, bin.ty) << "a copy shares nothing";
  for (K kind : {K(K::Alloca{IrType::I8{}}), K(call), K(cmp), K(K::GlobalAddr{"g"}), K(K::StringAddr{7}),
                 K(K::GetElementPtr{Operand::value(1), {Operand::int_(2)}}), K(K::Trunc{IrType::I8{}, Operand::value(3)}),
                 K(K::Store{IrType::I32{}, Operand::int_(1), Operand::value(2)}), K(bin)}) {
    copied.kind = kind;
    EXPECT_EQ(copied.kind.tag(), kind.tag());
    ASSERT_TRUE(copied.result);
    EXPECT_EQ(copied.result->id, big);
  }
  copied.result.reset();
  EXPECT_FALSE(copied.result);
  EXPECT_EQ(copied.kind.as<K::BinOp>()->op, BinOpKind::LShr);
  EXPECT_EQ(moved.result->id, big);
}

TEST(Label, InlineAndHeapTextTableOfCases) {
  // 15 bytes still fit inline, 16 go to the heap; a NUL is text like any
  // other byte.
  const std::string cases[] = {"", "a", "then0", "sw_next32002", std::string(15, 'x'), std::string(16, 'y'),
                               "lbl_a_label_named_by_the_programmer_at_length", std::string("a\0b", 3)};
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    Label l(text);
    EXPECT_EQ(l.view(), text);
    EXPECT_EQ(l.size(), text.size());
    EXPECT_EQ(l.empty(), text.empty());
    EXPECT_TRUE(l == text && l == std::string_view(text) && l == Label(text));
    EXPECT_FALSE(l == text + "z");
    std::string out = "%";
    out += l;
    EXPECT_EQ(out, "%" + text);

    // Copies and moves keep the text, and the source of a move is left
    // empty, never sharing a heap buffer with its successor.
    Label copy = l;
    Label moved = std::move(l);
    EXPECT_TRUE(copy == text && moved == text);
    EXPECT_TRUE(l.empty());
    Label assigned("old text long enough for the heap");
    assigned = copy;
    EXPECT_TRUE(assigned == text);
    assigned = std::move(moved);
    EXPECT_TRUE(assigned == text);
    const Label& same = assigned;
    assigned = same;
    EXPECT_TRUE(assigned == text);
    if (!text.empty()) {
      EXPECT_NE(copy.data(), assigned.data());
    }
  }
  EXPECT_TRUE(Label() == "");
  EXPECT_FALSE(Label("then1") == Label("then10"));
}
