// The one walk over every operand position of an instruction or terminator.
// Passes that read or rewrite operands go through here so that no position
// (a call argument, a conversion's value, a CondBr condition) is missed.
#pragma once

#include <type_traits>

#include "ir/ir.h"

namespace ir::visit {

namespace detail {

template <typename Kind, typename F>
void kind_operands(Kind& kind, F& f) {
  std::visit(
      [&](auto& x) {
        using T = std::decay_t<decltype(x)>;
        using K = ::ir::ir::InstructionKind;
        if constexpr (std::is_same_v<T, K::Load>) {
          f(x.ptr);
        } else if constexpr (std::is_same_v<T, K::Store>) {
          f(x.value);
          f(x.ptr);
        } else if constexpr (std::is_same_v<T, K::BinOp> || std::is_same_v<T, K::ICmp>) {
          f(x.lhs);
          f(x.rhs);
        } else if constexpr (std::is_same_v<T, K::Call>) {
          for (auto& a : x.args) f(a);
        } else if constexpr (std::is_same_v<T, K::GetElementPtr>) {
          f(x.base);
          for (auto& i : x.indices) f(i);
        } else if constexpr (requires { x.to_ty; }) {
          f(x.value);  // the eight conversions
        }
        // Alloca, StringAddr and GlobalAddr have no operands.
      },
      kind.v);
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
