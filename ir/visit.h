// The one walk over every operand position of an instruction or terminator.
// Passes that read or rewrite operands go through here so that no position
// (a call argument, a conversion's value, a CondBr condition) is missed.
#pragma once

#include <type_traits>
#include <variant>

#include "ir/ir.h"

namespace ir::visit {

namespace detail {

// A switch on the tag instead of std::visit: the passes call this once per
// instruction, and the switch inlines where visit's table calls cannot.
template <typename Kind, typename F>
void kind_operands(Kind& kind, F& f) {
  auto& v = kind.v;
  switch (v.index()) {
    case 1: f(std::get_if<1>(&v)->ptr); break;  // Load
    case 2: {                                   // Store
      auto& x = *std::get_if<2>(&v);
      f(x.value);
      f(x.ptr);
      break;
    }
    case 3: {  // BinOp
      auto& x = *std::get_if<3>(&v);
      f(x.lhs);
      f(x.rhs);
      break;
    }
    case 4: {  // ICmp
      auto& x = *std::get_if<4>(&v);
      f(x.lhs);
      f(x.rhs);
      break;
    }
    case 5:  // Call
      for (auto& a : std::get_if<5>(&v)->args) f(a);
      break;
    case 8: {  // GetElementPtr
      auto& x = *std::get_if<8>(&v);
      f(x.base);
      for (auto& i : x.indices) f(i);
      break;
    }
    // The eight conversions.
    case 9: f(std::get_if<9>(&v)->value); break;
    case 10: f(std::get_if<10>(&v)->value); break;
    case 11: f(std::get_if<11>(&v)->value); break;
    case 12: f(std::get_if<12>(&v)->value); break;
    case 13: f(std::get_if<13>(&v)->value); break;
    case 14: f(std::get_if<14>(&v)->value); break;
    case 15: f(std::get_if<15>(&v)->value); break;
    case 16: f(std::get_if<16>(&v)->value); break;
    default: break;  // Alloca, StringAddr and GlobalAddr have no operands.
  }
  static_assert(std::variant_size_v<std::remove_cv_t<std::remove_reference_t<decltype(v)>>> == 17,
                "a new instruction kind needs its operands walked here");
}

template <typename Term, typename F>
void terminator_operands(Term& term, F& f) {
  using T = ::ir::ir::Terminator;
  if (auto* r = term.template as<T::Ret>()) {
    if (r->value) f(*r->value);
  } else if (auto* c = term.template as<T::CondBr>()) {
    f(c->cond);
  }
}

}  // namespace detail

// f(Operand&) or f(const Operand&) for each operand, in field order.
template <typename F>
void for_each_operand(::ir::ir::InstructionKind& kind, F&& f) {
  detail::kind_operands(kind, f);
}
template <typename F>
void for_each_operand(const ::ir::ir::InstructionKind& kind, F&& f) {
  detail::kind_operands(kind, f);
}
template <typename F>
void for_each_operand(::ir::ir::Instruction& inst, F&& f) {
  detail::kind_operands(inst.kind, f);
}
template <typename F>
void for_each_operand(const ::ir::ir::Instruction& inst, F&& f) {
  detail::kind_operands(inst.kind, f);
}
// The operand of a Ret that has one, the cond of a CondBr.
template <typename F>
void for_each_operand(::ir::ir::Terminator& term, F&& f) {
  detail::terminator_operands(term, f);
}
template <typename F>
void for_each_operand(const ::ir::ir::Terminator& term, F&& f) {
  detail::terminator_operands(term, f);
}

// Every operand of a block: its instructions in order, then its terminator.
template <typename F>
void for_each_operand(::ir::ir::BasicBlock& block, F&& f) {
  for (auto& inst : block.instructions) detail::kind_operands(inst.kind, f);
  if (block.terminator) detail::terminator_operands(*block.terminator, f);
}
template <typename F>
void for_each_operand(const ::ir::ir::BasicBlock& block, F&& f) {
  for (const auto& inst : block.instructions) detail::kind_operands(inst.kind, f);
  if (block.terminator) detail::terminator_operands(*block.terminator, f);
}

}  // namespace ir::visit
