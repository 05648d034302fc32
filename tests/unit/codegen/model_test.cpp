// The shared model: frame pass, parameter binding, data layout, float pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "codegen/codegen.h"
#include "codegen/model.h"
#include "codegen/walk.h"
#include "ir/visit.h"
#include "ir_fixture.h"

using namespace cgtest;
namespace model = codegen::model;

static std::string x86(const Module& m) {
  auto r = codegen::generate(m, codegen::Target::X86_64);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().to_string());
  return r.ok() ? *r : "";
}

TEST(Model, FramePass) {
  struct Case {
    std::vector<IrType> allocas;  // then one plain value
    int64_t last_after, frame;
  } cases[] = {
      {{}, 8, 16},
      {{IrType::array(i32(), 3)}, 24, 32},  // 12 bytes round to 16
      {{IrType::structure({})}, 8, 16},     // zero-sized alloca takes nothing
      {{i8(), i64()}, 24, 32},
  };
  for (const auto& c : cases) {
    Fn f("f");
    for (const auto& t : c.allocas) f.alloca_(t);
    f.bin(BinOpKind::Add, i32(), cgtest::c(1), cgtest::c(2));
    auto layout = model::calculate_stack_size(f.f);
    ASSERT_FALSE(layout.too_large);
    EXPECT_EQ(layout.slots.back().after, c.last_after);
    EXPECT_EQ(layout.frame_size, c.frame);
    EXPECT_TRUE(layout.slots.back().type.is<IrType::I32>());
  }
  // Constant-only function: no frame at all.
  Fn g("g");
  g.ret(c(0));
  EXPECT_EQ(model::calculate_stack_size(g.f).frame_size, 0);
}

// Past 64 KiB of 8-byte results, results used only within their block share
// slots: the frame stays small, no two values that are live at once (a
// result and its own operands included) share a slot, and a value used in
// a later block, a value used before it is made, and the allocas keep
// slots of their own.
TEST(Model, BigFunctionsShareSlotsWithinBlocks) {
  Fn f("f", {}, i64());
  Operand x = f.alloca_(i64());
  Operand kept = f.bin(BinOpKind::Add, i64(), c(1), c(2));
  // Numbered 100000: made in the last block, read in the one before.
  const Operand early = Operand::value(100000);
  for (int b = 0; b < 3; ++b) {
    for (int i = 0; i < 2000; ++i) {
      Operand v = f.load(i64(), x);
      Operand w = f.bin(BinOpKind::Mul, i64(), v, v);
      Operand u = f.bin(BinOpKind::Add, i64(), w, f.bin(BinOpKind::Sub, i64(), v, c(i)));
      f.store(i64(), u, x);
    }
    if (b == 1) f.store(i64(), early, x);
    f.br("b" + std::to_string(b));
    f.block("b" + std::to_string(b));
  }
  f.f.blocks.back().instructions.push_back(Instruction{Value{100000}, K::BinOp{BinOpKind::Add, i64(), c(5), c(6)}});
  f.ret(f.bin(BinOpKind::Add, i64(), kept, f.load(i64(), x)));

  auto layout = model::calculate_stack_size(f.f);
  ASSERT_FALSE(layout.too_large);
  EXPECT_LE(layout.frame_size, 64);
  // Each value's life, from where it is made to its last use, in one count
  // of instructions and terminators; values whose lives meet must differ in
  // slot.
  std::map<uint64_t, std::pair<int, int>> life;
  int at = 0;
  for (const auto& block : f.f.blocks) {
    const auto use = [&](const Operand& op) {
      if (const Value* v = op.as_value()) {
        auto& l = life[v->id];
        l.second = std::max(l.second, at);
        if (v->id == 100000) l.first = std::min(l.first, at);
      }
    };
    for (const auto& inst : block.instructions) {
      ::ir::visit::for_each_operand(inst, use);
      if (inst.result) {
        auto& l = life.try_emplace(inst.result->id, at, at).first->second;
        l.first = std::min(l.first, at);
      }
      ++at;
    }
    if (block.terminator) ::ir::visit::for_each_operand(*block.terminator, use);
    ++at;
  }
  std::map<int64_t, std::vector<std::pair<int, int>>> by_slot;
  for (const auto& s : layout.slots) {
    ASSERT_LE(s.after, layout.frame_size);
    by_slot[s.before].push_back(life.at(s.value.id));
  }
  for (auto& [slot, lives] : by_slot) {
    std::sort(lives.begin(), lives.end());
    for (std::size_t i = 1; i < lives.size(); ++i) EXPECT_LT(lives[i - 1].second, lives[i].first) << "slot " << slot;
  }
  EXPECT_EQ(by_slot[layout.slots[0].before].size(), 1u);  // the alloca
  EXPECT_EQ(by_slot[layout.slots[1].before].size(), 1u);  // kept
  for (const auto& s : layout.slots) {
    if (s.value.id == 100000) {
      EXPECT_EQ(by_slot[s.before].size(), 1u);
    }
  }
}

// A function that calls setjmp or its kin keeps a slot for every result,
// however long: code after the call runs again after a longjmp and reads
// what the frame held then.
TEST(Model, FunctionsThatSetjmpKeepASlotPerResult) {
  for (const char* callee : {"_setjmp", "sigsetjmp", "__sigsetjmp", "vfork", "setjmpx"}) {
    Fn f("f", {}, i64());
    Operand x = f.alloca_(i64());
    f.call(i32(), callee, {x});
    for (int i = 0; i < 5000; ++i) f.store(i64(), f.bin(BinOpKind::Add, i64(), f.load(i64(), x), c(i)), x);
    f.ret(c(0));
    const bool twice = std::string_view(callee) != "setjmpx";
    EXPECT_EQ(model::returns_twice(callee), twice) << callee;
    EXPECT_EQ(model::calculate_stack_size(f.f).frame_size > 64 * 1024, twice) << callee;
  }
}

TEST(Model, ParameterBindingCountsAllocasOnly) {
  Fn f("f", {i32(), i32()});
  Operand a = f.alloca_(i32());
  f.store(i32(), c(1), a);  // no result: does not shift the numbering
  Operand b = f.alloca_(i32());
  Operand local = f.alloca_(i32());
  auto bound = model::bind_parameters(f.f);
  ASSERT_EQ(bound.size(), 2u);
  EXPECT_EQ(bound[0]->id, a.as_value()->id);
  EXPECT_EQ(bound[1]->id, b.as_value()->id);
  EXPECT_NE(bound[1]->id, local.as_value()->id);
}

TEST(Model, FloatPoolByBits) {
  model::FloatPool pool;
  EXPECT_EQ(pool.add(1.5), 0u);
  EXPECT_EQ(pool.add(0.0), 1u);
  EXPECT_EQ(pool.add(-0.0), 2u);
  EXPECT_EQ(pool.add(1.5), 0u);
  EXPECT_EQ(pool.add(NAN), 3u);
  EXPECT_EQ(pool.add(NAN), 3u);
}

TEST(Model, IntGlobalWithoutInitializer) {
  Global g{std::nullopt, "counter", i32()};
  EXPECT_EQ(x86(module_of({}, {}, {g})),
            "\t.bss\n\t.globl counter\n\t.align 4\ncounter:\n\t.zero 4\n\n\t.text\n"
            "\t.section .note.GNU-stack,\"\",@progbits\n");
}

TEST(Model, StaticSymbolsAreNotGlobal) {
  Global g{Constant::int_(1), "count", i32()};
  g.internal = true;
  Fn f("helper", {}, i32());
  f.ret(c(0));
  f.f.internal = true;
  EXPECT_EQ(x86(module_of({f.f}, {}, {g})),
            "\t.data\n\t.align 4\ncount:\n\t.long 1\n\n\t.text\n"
            "helper:\n\tpushq\t%rbp\n\tmovq\t%rsp, %rbp\n\tmovq\t$0, %rax\n"
            "\tmovq\t%rbp, %rsp\n\tpopq\t%rbp\n\tret\n\n"
            "\t.section .note.GNU-stack,\"\",@progbits\n");
}

TEST(Model, GlobalInitializers) {
  struct Case {
    IrType ty;
    std::optional<Constant> init;
    std::string data;  // the lines after the label
  } cases[] = {
      {i8(), Constant::int_(-1), "\t.byte -1\n"},
      {i16(), Constant::int_(300), "\t.value 300\n"},
      {i32(), Constant::int_(7), "\t.long 7\n"},
      {i64(), Constant::int_(-5000000000), "\t.quad -5000000000\n"},
      {ptr(i8()), Constant::int_(0), "\t.quad 0\n"},
      // Exactly the object's bytes, never more.
      {IrType::array(i8(), 3), Constant::int_(0x030201), "\t.value 513\n\t.byte 3\n"},
      {IrType::structure({i64(), i64()}), Constant::int_(9), "\t.quad 9\n\t.zero 8\n"},
      // Floating initializers are their IEEE bits.
      {f64(), Constant::float_(1.5), "\t.quad 4609434218613702656\n"},
      {f32(), Constant::float_(1.5), "\t.long 1069547520\n"},
      {f64(), Constant::int_(2), "\t.quad 4611686018427387904\n"},
      {i32(), Constant::float_(2.75), "\t.long 2\n"},
      {i64(), Constant(Constant::Null{}), "\t.zero 8\n"},
  };
  for (const auto& c : cases) {
    std::string text = x86(module_of({}, {}, {Global{c.init, "g", c.ty}}));
    std::string want = "\t.data\n\t.globl g\n\t.align " + std::to_string(c.ty.alignment()) + "\ng:\n" + c.data +
                       "\n\t.text\n\t.section .note.GNU-stack,\"\",@progbits\n";
    EXPECT_EQ(text, want) << c.ty.text();
  }
}

TEST(Model, ModuleOrderAndSharedFloatPool) {
  Fn a("a", {}, f64());
  a.ret(cf(2.0));
  Fn b("b", {}, f64());
  b.ret(cf(2.0));
  Fn d("d", {}, f64());
  d.ret(cf(-0.0));
  Function decl;
  decl.name = "puts";
  decl.is_declaration = true;
  std::string text = x86(module_of({a.f, decl, b.f, d.f}, {StringConstant{"hi", 0}}, {Global{std::nullopt, "g", i8()}}));
  EXPECT_EQ(text,
            "\t.section .rodata\n.LC0:\n\t.string\t\"hi\"\n\n"
            "\t.bss\n\t.globl g\n\t.align 1\ng:\n\t.zero 1\n\n"
            "\t.text\n"
            "\t.globl\ta\na:\n\tpushq\t%rbp\n\tmovq\t%rsp, %rbp\n\tmovsd\t.LCf_0(%rip), %xmm0\n"
            "\tmovq\t%rbp, %rsp\n\tpopq\t%rbp\n\tret\n\n"
            "\t.globl\tb\nb:\n\tpushq\t%rbp\n\tmovq\t%rsp, %rbp\n\tmovsd\t.LCf_0(%rip), %xmm0\n"
            "\tmovq\t%rbp, %rsp\n\tpopq\t%rbp\n\tret\n\n"
            "\t.globl\td\nd:\n\tpushq\t%rbp\n\tmovq\t%rsp, %rbp\n\tmovsd\t.LCf_1(%rip), %xmm0\n"
            "\tmovq\t%rbp, %rsp\n\tpopq\t%rbp\n\tret\n\n"
            "\t.section .rodata\n"
            "\t.align 8\n.LCf_0:\n\t.quad 4611686018427387904\n"
            "\t.align 8\n.LCf_1:\n\t.quad 9223372036854775808\n\n"
            "\t.section .note.GNU-stack,\"\",@progbits\n");
  EXPECT_EQ(text, x86(module_of({a.f, decl, b.f, d.f}, {StringConstant{"hi", 0}}, {Global{std::nullopt, "g", i8()}})));
}

TEST(Walk, ArgumentPlaces) {
  // Two classes counted apart, stack words in order over both; a target
  // whose floats fall back to integer registers sends variadic floats there.
  const model::CallingConvention two_regs{2, 1, false}, fallback{2, 1, true};
  struct Case {
    const model::CallingConvention* cc;
    bool is_float, variadic;
    bool float_reg;
    int reg;
    int64_t stack;
  } cases[] = {
      {&two_regs, false, false, false, 0, 0}, {&two_regs, true, false, true, 0, 0},
      {&two_regs, true, false, false, -1, 0},  // no float register left: the stack
      {&two_regs, false, false, false, 1, 0},  {&two_regs, false, false, false, -1, 8},
      {&fallback, true, true, false, 0, 0},    // variadic: an integer register
      {&fallback, true, false, true, 0, 0},    {&fallback, true, false, false, 1, 0},
      {&fallback, false, false, false, -1, 0},
  };
  model::ArgPlaces two, fb;
  for (const auto& c : cases) {
    model::ArgPlace p = (c.cc == &two_regs ? two : fb).next(*c.cc, c.is_float, false, c.variadic);
    EXPECT_EQ(p.float_reg, c.float_reg);
    EXPECT_EQ(p.reg, c.reg);
    if (c.reg < 0) EXPECT_EQ(p.stack, c.stack);
  }
}

TEST(Walk, MissingValueIsOneErrorOnEveryTarget) {
  for (auto t : {codegen::Target::X86_64, codegen::Target::Aarch64, codegen::Target::Riscv64}) {
    Fn f("f");
    f.condbr(Operand::value(42), "a", "a");
    auto r = codegen::generate(module_of({f.f}), t);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().to_string(), "Codegen error: value %42 is used but never defined in function 'f'");
  }
}

TEST(Model, NarrowOperandsOfBinaryOperations) {
  // Division and right shifts of one- and two-byte values extend their
  // operands first, a shift's amount aside; nothing else does.
  using K = BinOpKind;
  const IrType b1 = i8(), b2 = i16(), b4 = i32(), ptr = IrType::ptr(i8());
  struct Case {
    const IrType* ty;
    K op;
    uint64_t bytes;
    bool is_signed, rhs;
  } cases[] = {
      {&b1, K::SDiv, 1, true, true},   {&b2, K::SRem, 2, true, true},  {&b1, K::AShr, 1, true, false},
      {&b2, K::UDiv, 2, false, true}, {&b1, K::URem, 1, false, true},  {&b2, K::LShr, 2, false, false},
      {&b1, K::Add, 0, false, false},  {&b1, K::Shl, 0, false, false}, {&b4, K::SDiv, 0, false, false},
      {&ptr, K::UDiv, 0, false, false},
  };
  for (const auto& c : cases) {
    model::NarrowOperands n = model::narrow_operands(*c.ty, c.op);
    EXPECT_EQ(n.bytes, c.bytes) << binop_text(c.op);
    if (!c.bytes) continue;
    EXPECT_EQ(n.is_signed, c.is_signed) << binop_text(c.op);
    EXPECT_EQ(n.rhs, c.rhs) << binop_text(c.op);
  }
}
