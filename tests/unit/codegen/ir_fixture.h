// Small helpers for building IR modules by hand in the code generation tests.
#pragma once

#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ir/ir.h"

namespace cgtest {

using namespace ::ir::ir;
using K = InstructionKind;

inline IrType i1() { return IrType::I1{}; }
inline IrType i8() { return IrType::I8{}; }
inline IrType i16() { return IrType::I16{}; }
inline IrType i32() { return IrType::I32{}; }
inline IrType i64() { return IrType::I64{}; }
inline IrType f32() { return IrType::F32{}; }
inline IrType f64() { return IrType::F64{}; }
inline IrType voidt() { return IrType::Void{}; }
inline IrType ptr(IrType t) { return IrType::ptr(std::move(t)); }
inline Operand c(int64_t v) { return Operand::int_(v); }
inline Operand cf(double v) { return Operand::float_(v); }

// Builds one function block by block; every emitted instruction but a store
// gets the next value number.
struct Fn {
  Function f;
  // Numbering starts at 0 in each function and runs on across its blocks.
  uint64_t next = 0;

  // Parameters are named p0, p1 and so on and use up no value number, so the first emitted
  // instruction is value 0. The entry block is opened here, and instructions can be added at once.
  Fn(std::string name, std::vector<IrType> params = {}, IrType ret = IrType::I32{}) {
    f.name = std::move(name);
    for (std::size_t i = 0; i < params.size(); ++i) f.params.emplace_back("p" + std::to_string(i), params[i]);
    f.return_type = std::move(ret);
    block("entry");
  }
  // Instructions and terminators go to the newest block, so a block must be finished before the
  // next is opened.
  void block(std::string label) { f.blocks.push_back(BasicBlock{std::move(label), {}, std::nullopt}); }
  // A call returning void takes a number here too.
  Operand emit(InstructionKind k) {
    Value v{next++};
    f.blocks.back().instructions.push_back(Instruction{v, std::move(k)});
    return Operand(v);
  }
  Operand alloca_(IrType t) { return emit(K::Alloca{std::move(t)}); }
  Operand load(IrType t, Operand p) { return emit(K::Load{std::move(t), std::move(p)}); }
  // Bypasses emit, so the instruction has no result and the numbers of later values do not shift.
  void store(IrType t, Operand v, Operand p) {
    f.blocks.back().instructions.push_back(Instruction{std::nullopt, K::Store{std::move(t), std::move(v), std::move(p)}});
  }
  Operand bin(BinOpKind op, IrType t, Operand a, Operand b) { return emit(K::BinOp{op, std::move(t), a, b}); }
  Operand cmp(CmpPredicate p, IrType t, Operand a, Operand b) { return emit(K::ICmp{p, std::move(t), a, b}); }
  Operand call(IrType ret, std::string callee, std::vector<Operand> args, bool variadic = false) {
    return emit(K::Call{std::move(ret), std::move(callee), std::move(args), variadic});
  }
  Operand str(uint64_t id) { return emit(K::StringAddr{id}); }
  Operand gaddr(std::string name) { return emit(K::GlobalAddr{std::move(name)}); }
  // Conv is named by the caller, as in conv<K::SExt>(i64(), a), and must be buildable from a
  // target type and an operand in that order.
  template <typename Conv>
  Operand conv(IrType to, Operand v) {
    return emit(Conv{std::move(to), std::move(v)});
  }
  // Sets the terminator of the current block, replacing an earlier one, and opens no new block.
  void ret(std::optional<Operand> v = std::nullopt) { f.blocks.back().terminator = Terminator::Ret{std::move(v)}; }
  void br(std::string l) { f.blocks.back().terminator = Terminator::Br{std::move(l)}; }
  // Labels are plain strings and are not checked here, so a branch may name a block that is opened
  // later.
  void condbr(Operand cnd, std::string t, std::string e) {
    f.blocks.back().terminator = Terminator::CondBr{std::move(cnd), std::move(t), std::move(e)};
  }
};

// Takes its lists by value and moves their elements into the module. Pass f.f, not the Fn itself.
inline Module module_of(std::vector<Function> fns, std::vector<StringConstant> strings = {},
                        std::vector<Global> globals = {}) {
  Module m;
  m.functions = std::move(fns);
  m.string_constants.assign(std::make_move_iterator(strings.begin()), std::make_move_iterator(strings.end()));
  m.globals.assign(std::make_move_iterator(globals.begin()), std::make_move_iterator(globals.end()));
  return m;
}

// Whether `lines` (each without TAB prefix or line feed, e.g. "movq\t$0, %rax")
// stand in the text as consecutive instruction lines.
inline bool has_lines(const std::string& text, const std::vector<std::string>& lines) {
  std::string want;
  // Labels and empty lines get no tab: {"x:", "ret"} is sought as "x:\n\tret\n". An empty list is
  // found in any text.
  for (const auto& l : lines) want += (l.empty() || l.back() == ':' ? "" : "\t") + l + "\n";
  return text.find(want) != std::string::npos;
}

}  // namespace cgtest
