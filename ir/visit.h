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
  using K = ir::InstructionKind;
  auto& v = kind.v;
  switch (kind.tag()) {
    case K::tag_of<K::Load>(): f(std::get_if<K::Load>(&v)->ptr); break;
    case K::tag_of<K::Store>(): {
      auto& x = *std::get_if<K::Store>(&v);
      f(x.value);
      f(x.ptr);
      break;
    }
    case K::tag_of<K::BinOp>(): {
      auto& x = *std::get_if<K::BinOp>(&v);
      f(x.lhs);
      f(x.rhs);
      break;
    }
    case K::tag_of<K::ICmp>(): {
      auto& x = *std::get_if<K::ICmp>(&v);
      f(x.lhs);
      f(x.rhs);
      break;
    }
    case K::tag_of<K::Call>():
      for (auto& a : std::get_if<K::Call>(&v)->args) f(a);
      break;
    case K::tag_of<K::GetElementPtr>(): {
      auto& x = *std::get_if<K::GetElementPtr>(&v);
      f(x.base);
      for (auto& i : x.indices) f(i);
      break;
    }
    // The eight conversions.
    case K::tag_of<K::SExt>(): f(std::get_if<K::SExt>(&v)->value); break;
    case K::tag_of<K::ZExt>(): f(std::get_if<K::ZExt>(&v)->value); break;
    case K::tag_of<K::Trunc>(): f(std::get_if<K::Trunc>(&v)->value); break;
    case K::tag_of<K::Bitcast>(): f(std::get_if<K::Bitcast>(&v)->value); break;
    case K::tag_of<K::PtrToInt>(): f(std::get_if<K::PtrToInt>(&v)->value); break;
    case K::tag_of<K::IntToPtr>(): f(std::get_if<K::IntToPtr>(&v)->value); break;
    case K::tag_of<K::SIToFP>(): f(std::get_if<K::SIToFP>(&v)->value); break;
    case K::tag_of<K::FPToSI>(): f(std::get_if<K::FPToSI>(&v)->value); break;
    default: break;  // Alloca, StringAddr and GlobalAddr have no operands.
  }
  static_assert(std::variant_size_v<K::Variant> == 17, "a new instruction kind needs its operands walked here");
}

template <typename Term, typename F>
void terminator_operands(Term& term, F& f) {
  using T = ir::Terminator;
  if (auto* r = term.template as<T::Ret>()) {
    if (r->value) f(*r->value);
  } else if (auto* c = term.template as<T::CondBr>()) {
    f(c->cond);
  }
}

}  // namespace detail

// f(Operand&) or f(const Operand&) for each operand, in field order.
template <typename F>
void for_each_operand(ir::InstructionKind& kind, F&& f) {
  detail::kind_operands(kind, f);
}
template <typename F>
void for_each_operand(const ir::InstructionKind& kind, F&& f) {
  detail::kind_operands(kind, f);
}
template <typename F>
void for_each_operand(ir::Instruction& inst, F&& f) {
  detail::kind_operands(inst.kind, f);
}
template <typename F>
void for_each_operand(const ir::Instruction& inst, F&& f) {
  detail::kind_operands(inst.kind, f);
}
// The operand of a Ret that has one, the cond of a CondBr.
template <typename F>
void for_each_operand(ir::Terminator& term, F&& f) {
  detail::terminator_operands(term, f);
}
template <typename F>
void for_each_operand(const ir::Terminator& term, F&& f) {
  detail::terminator_operands(term, f);
}

// Every operand of a block: its instructions in order, then its terminator.
template <typename F>
void for_each_operand(ir::BasicBlock& block, F&& f) {
  for (auto& inst : block.instructions) detail::kind_operands(inst.kind, f);
  if (block.terminator) detail::terminator_operands(*block.terminator, f);
}
template <typename F>
void for_each_operand(const ir::BasicBlock& block, F&& f) {
  for (const auto& inst : block.instructions) detail::kind_operands(inst.kind, f);
  if (block.terminator) detail::terminator_operands(*block.terminator, f);
}

}  // namespace ir::visit
