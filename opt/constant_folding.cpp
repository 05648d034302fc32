#include "opt/constant_folding.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "ir/visit.h"

namespace opt::constant_folding {

using namespace ::ir::ir;

namespace {

// The width an integer operation of this type is computed at: the bytes of
// the type (so I1, held in a byte, counts as 8), 64 for I64, pointers and
// anything else.
unsigned width_of(const IrType& ty) {
  switch (ty.tag()) {
    case 1:
    case 2: return 8;
    case 3: return 16;
    case 4: return 32;
    default: return 64;
  }
}

int64_t sext(uint64_t x, unsigned w) {
  if (w >= 64) return static_cast<int64_t>(x);
  unsigned s = 64 - w;
  return static_cast<int64_t>(x << s) >> s;
}

uint64_t zext(uint64_t x, unsigned w) { return w >= 64 ? x : x & ((uint64_t{1} << w) - 1); }

}  // namespace

std::optional<int64_t> fold_binop(BinOpKind op, const IrType& ty, int64_t a, int64_t b) {
  if (ty.is_float()) return std::nullopt;  // computed in floating point at run time
  const unsigned w = width_of(ty);
  const uint64_t ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
  const int64_t sa = sext(ua, w), sb = sext(ub, w);
  const uint64_t za = zext(ua, w), zb = zext(ub, w);
  const int64_t min_w = w >= 64 ? INT64_MIN : -(int64_t{1} << (w - 1));
  // 32-bit forms serve every narrow type and mask the count to 5 bits.
  const unsigned count = static_cast<unsigned>(ub & (w >= 64 ? 63 : 31));
  uint64_t r = 0;
  switch (op) {
    case BinOpKind::Add: r = ua + ub; break;
    case BinOpKind::Sub: r = ua - ub; break;
    case BinOpKind::Mul: r = ua * ub; break;
    case BinOpKind::And: r = ua & ub; break;
    case BinOpKind::Or: r = ua | ub; break;
    case BinOpKind::Xor: r = ua ^ ub; break;
    case BinOpKind::Shl: r = ua << count; break;
    case BinOpKind::AShr: r = static_cast<uint64_t>(sa >> count); break;
    case BinOpKind::LShr: r = za >> count; break;
    case BinOpKind::SDiv:
      if (sb == 0) return std::nullopt;
      if (sa == min_w && sb == -1) {
        if (w < 64) return std::nullopt;  // traps in the narrow divide
        return INT64_MIN;
      }
      r = static_cast<uint64_t>(sa / sb);
      break;
    case BinOpKind::SRem:
      if (sb == -1) {
        if (w < 64 && sa == min_w) return std::nullopt;
        return 0;
      }
      if (sb == 0) return std::nullopt;
      r = static_cast<uint64_t>(sa % sb);
      break;
    case BinOpKind::UDiv:
      if (zb == 0) return std::nullopt;
      r = za / zb;
      break;
    case BinOpKind::URem:
      if (zb == 0) return std::nullopt;
      r = za % zb;
      break;
    default: return std::nullopt;
  }
  return sext(r, w);
}

std::optional<int64_t> fold_icmp(CmpPredicate pred, const IrType& ty, int64_t a, int64_t b) {
  if (ty.is_float()) return std::nullopt;
  const unsigned w = width_of(ty);
  const int64_t sa = sext(static_cast<uint64_t>(a), w), sb = sext(static_cast<uint64_t>(b), w);
  const uint64_t za = zext(static_cast<uint64_t>(a), w), zb = zext(static_cast<uint64_t>(b), w);
  bool r = false;
  switch (pred) {
    case CmpPredicate::Eq: r = za == zb; break;
    case CmpPredicate::Ne: r = za != zb; break;
    case CmpPredicate::Slt: r = sa < sb; break;
    case CmpPredicate::Sle: r = sa <= sb; break;
    case CmpPredicate::Sgt: r = sa > sb; break;
    case CmpPredicate::Sge: r = sa >= sb; break;
    case CmpPredicate::Ult: r = za < zb; break;
    case CmpPredicate::Ule: r = za <= zb; break;
    case CmpPredicate::Ugt: r = za > zb; break;
    case CmpPredicate::Uge: r = za >= zb; break;
    default: return std::nullopt;
  }
  return r ? 1 : 0;
}

namespace {

// The constant a BinOp or ICmp computes when both its operands are
// constants as `constant` reads them.
template <typename ConstantOf>
std::optional<int64_t> fold_instruction(const InstructionKind& kind, const ConstantOf& constant) {
  if (const auto* b = kind.as<InstructionKind::BinOp>()) {
    auto l = constant(b->lhs), r = constant(b->rhs);
    if (l && r) return fold_binop(b->op, b->ty, *l, *r);
  } else if (const auto* c = kind.as<InstructionKind::ICmp>()) {
    auto l = constant(c->lhs), r = constant(c->rhs);
    if (l && r) return fold_icmp(c->pred, c->ty, *l, *r);
  }
  return std::nullopt;
}

}  // namespace

FoldMap fold_constants_in_function(const Function& function) {
  FoldMap folds(function);
  // An operand naming a value folded earlier in the pass reads as its
  // constant, as it will once substituted: a chain whose links come in block
  // order folds in one pass.
  auto constant = [&](const Operand& op) -> std::optional<int64_t> {
    if (const Value* v = op.as_value()) {
      if (folds.empty()) return std::nullopt;
      const Fold* f = folds.find(*v);
      if (!f) return std::nullopt;
      return f->value;
    }
    return op.as_int();
  };
  for (const BasicBlock& block : function.blocks) {
    for (const Instruction& inst : block.instructions) {
      if (!inst.result) continue;
      const std::size_t tag = inst.kind.tag();
      if (tag != InstructionKind::tag_of<InstructionKind::BinOp>() &&
          tag != InstructionKind::tag_of<InstructionKind::ICmp>())
        continue;
      if (auto folded = fold_instruction(inst.kind, constant)) {
        const auto* b = inst.kind.as<InstructionKind::BinOp>();
        folds.insert(*inst.result, Fold{*folded, b ? width_of(b->ty) : 0});
      }
    }
  }
  return folds;
}

bool apply_folds(Function& function, const FoldMap& folds, analysis::UseCounts& used) {
  if (folds.empty()) return false;
  bool more = false;
  for (BasicBlock& block : function.blocks) {
    auto& insts = block.instructions;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < insts.size(); ++i) {
      Instruction& inst = insts[i];
      if (inst.result && folds.find(*inst.result)) continue;
      // A folded constant is kept sign-extended from its width, and a zero
      // extension of a constant does not say which width it extends from:
      // give it the zero-extended number, which only the folded operation's
      // type tells.
      if (auto* z = inst.kind.as<InstructionKind::ZExt>()) {
        if (const Value* v = z->value.as_value()) {
          const Fold* f = folds.find(*v);
          if (f && f->width != 0)
            z->value = Operand(Constant::int_(static_cast<int64_t>(zext(static_cast<uint64_t>(f->value), f->width))));
        }
      }
      bool substituted = false;
      ::ir::visit::for_each_operand(inst, [&](Operand& op) {
        if (const Value* v = op.as_value()) {
          if (const Fold* f = folds.find(*v)) {
            op = Operand(Constant::int_(f->value));
            substituted = true;
          } else {
            used.add(v->id);
          }
        }
      });
      if (substituted && !more) {
        if (const auto* b = inst.kind.as<InstructionKind::BinOp>()) more = b->lhs.as_int() && b->rhs.as_int();
        else if (const auto* c = inst.kind.as<InstructionKind::ICmp>()) more = c->lhs.as_int() && c->rhs.as_int();
      }
      if (kept != i) insts[kept] = std::move(inst);
      ++kept;
    }
    insts.erase(insts.begin() + static_cast<std::ptrdiff_t>(kept), insts.end());
    if (block.terminator) {
      ::ir::visit::for_each_operand(*block.terminator, [&](Operand& op) {
        if (const Value* v = op.as_value()) {
          if (const Fold* f = folds.find(*v)) op = Operand(Constant::int_(f->value));
          else used.add(v->id);
        }
      });
    }
  }
  return more;
}

}  // namespace opt::constant_folding
