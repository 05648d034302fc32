#include "opt/constant_folding.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "ir/value_map.h"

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

// The constant an instruction computes when its operands are constants: a
// BinOp or ICmp that folds.
std::optional<int64_t> fold_instruction(const InstructionKind& kind) {
  if (const auto* b = kind.as<InstructionKind::BinOp>()) {
    auto l = b->lhs.as_int(), r = b->rhs.as_int();
    if (l && r) return fold_binop(b->op, b->ty, *l, *r);
  } else if (const auto* c = kind.as<InstructionKind::ICmp>()) {
    auto l = c->lhs.as_int(), r = c->rhs.as_int();
    if (l && r) return fold_icmp(c->pred, c->ty, *l, *r);
  }
  return std::nullopt;
}

}  // namespace

bool folds(const Instruction& inst) { return inst.result && fold_instruction(inst.kind); }

FoldMap fold_constants_in_function(const Function& function) {
  FoldMap folds;
  for (const BasicBlock& block : function.blocks) {
    for (const Instruction& inst : block.instructions) {
      if (!inst.result) continue;
      if (auto folded = fold_instruction(inst.kind)) folds.emplace(*inst.result, Constant::int_(*folded));
    }
  }
  return folds;
}

void substitute_constants(Function& function, const FoldMap& folds) {
  if (folds.empty()) return;
  // A folded constant is kept sign-extended from its width, and a zero
  // extension of a constant does not say which width it extends from: give
  // it the zero-extended number, which only the folded operation's type tells.
  std::unordered_map<Value, unsigned, ValueHash> widths;
  for (const BasicBlock& block : function.blocks) {
    for (const Instruction& inst : block.instructions) {
      const auto* b = inst.kind.as<InstructionKind::BinOp>();
      if (b && inst.result && folds.count(*inst.result)) widths.emplace(*inst.result, width_of(b->ty));
    }
  }
  for (BasicBlock& block : function.blocks) {
    for (Instruction& inst : block.instructions) {
      auto* z = inst.kind.as<InstructionKind::ZExt>();
      const Value* v = z ? z->value.as_value() : nullptr;
      auto w = v ? widths.find(*v) : widths.end();
      if (w == widths.end()) continue;
      auto c = Operand(folds.at(*v)).as_int();
      if (c) z->value = Operand(Constant::int_(static_cast<int64_t>(zext(static_cast<uint64_t>(*c), w->second))));
    }
  }
  for (BasicBlock& block : function.blocks) {
    ::ir::visit::for_each_operand(block, [&](Operand& op) {
      if (const Value* v = op.as_value()) {
        auto it = folds.find(*v);
        if (it != folds.end()) op = Operand(it->second);
      }
    });
  }
}

void remove_folded_instructions(Function& function, const FoldMap& folds) {
  if (folds.empty()) return;
  for (BasicBlock& block : function.blocks) {
    auto& insts = block.instructions;
    insts.erase(std::remove_if(insts.begin(), insts.end(),
                               [&](const Instruction& i) { return i.result && folds.count(*i.result); }),
                insts.end());
  }
}

namespace {

// Per value number, while folding in one walk.
enum : uint8_t {
  kDefined = 1,  // its instruction has been passed
  kEarlyUse = 2,  // read before its instruction was passed
  kFolded = 4,
  kFromBinOp = 8,  // folded from a BinOp: `width` says what a ZExt of it extends
};

using FoldState = FoldScratch;

// Replaces an operand naming a folded value with its constant; notes a read
// of a value not yet defined. A number past every result names nothing that
// could fold.
void substitute(FoldState& st, Operand& op) {
  Value* v = op.as_value();
  if (!v || v->id >= st.flags.size()) return;
  uint8_t& f = st.flags[v->id];
  if (f & kFolded) op = Operand(Constant::int_(st.value[v->id]));
  else if (!(f & kDefined)) f |= kEarlyUse;
}

// The walks of fold_in_one_walk over a function whose results are distinct
// and below `bound`, with `st.flags` all zero and `bound` long. `Remove`:
// delete the folded instructions as they are passed, else leave them in place.
template <bool Remove>
void fold_walks(Function& function, std::size_t bound, FoldState& st) {
  bool again = true;
  while (again) {
    again = false;
    for (BasicBlock& block : function.blocks) {
      auto& insts = block.instructions;
      std::size_t kept = 0;
      for (std::size_t i = 0; i < insts.size(); ++i) {
        Instruction& inst = insts[i];
        // Left in place by an earlier walk: its operands are constants now.
        if (!Remove && inst.result && (st.flags[inst.result->id] & kFolded)) continue;
        // A zero extension of a folded BinOp takes the constant extended from
        // the BinOp's own width, which the constant alone does not tell.
        if (auto* z = inst.kind.as<InstructionKind::ZExt>()) {
          const Value* v = z->value.as_value();
          if (v && v->id < bound && (st.flags[v->id] & (kFolded | kFromBinOp)) == (kFolded | kFromBinOp)) {
            z->value = Operand(Constant::int_(
                static_cast<int64_t>(zext(static_cast<uint64_t>(st.value[v->id]), st.width[v->id]))));
          }
        }
        ::ir::visit::for_each_operand(inst, [&](Operand& op) { substitute(st, op); });
        const std::optional<int64_t> folded = inst.result ? fold_instruction(inst.kind) : std::nullopt;
        if (folded) {
          const bool from_binop = inst.kind.is<InstructionKind::BinOp>();
          const uint64_t id = inst.result->id;
          if (st.value.size() < bound) {
            st.value.resize(bound);
            st.width.resize(bound);
          }
          uint8_t& f = st.flags[id];
          // A read placed before this instruction still names it: one more walk.
          if (f & kEarlyUse) again = true;
          f |= kDefined | kFolded | (from_binop ? kFromBinOp : 0);
          st.value[id] = *folded;
          if (from_binop) st.width[id] = static_cast<uint8_t>(width_of(inst.kind.as<InstructionKind::BinOp>()->ty));
          if constexpr (!Remove) st.folded.push_back(id);
          continue;
        }
        if (inst.result) st.flags[inst.result->id] |= kDefined;
        if constexpr (Remove) {
          if (kept != i) insts[kept] = std::move(inst);
          ++kept;
        }
      }
      if constexpr (Remove) insts.erase(insts.begin() + static_cast<std::ptrdiff_t>(kept), insts.end());
      if (block.terminator)
        ::ir::visit::for_each_operand(*block.terminator, [&](Operand& op) { substitute(st, op); });
    }
    // Later walks see every instruction anew.
    for (uint8_t& f : st.flags) f &= static_cast<uint8_t>(kFolded | kFromBinOp);
  }
}

// Whether some instruction folds as the function stands.
bool anything_folds(const Function& function) {
  for (const BasicBlock& block : function.blocks)
    for (const Instruction& inst : block.instructions)
      if (inst.result && fold_instruction(inst.kind)) return true;
  return false;
}

}  // namespace

bool fold_in_one_walk(Function& function) {
  // Most functions fold nothing: one plain scan says so.
  if (!anything_folds(function)) return true;
  const std::size_t bound = ::ir::value_map::result_bound(function);
  FoldState st;
  st.flags.assign(bound, 0);
  // Results past the bound or defined twice are left to the pass-by-pass form.
  for (const BasicBlock& block : function.blocks)
    for (const Instruction& inst : block.instructions) {
      if (!inst.result) continue;
      if (inst.result->id >= bound || (st.flags[inst.result->id] & kDefined)) return false;
      st.flags[inst.result->id] |= kDefined;
    }
  for (uint8_t& f : st.flags) f = 0;
  fold_walks<true>(function, bound, st);
  return true;
}

void fold_in_place(Function& function, std::size_t bound, FoldScratch& scratch) {
  scratch.flags.assign(bound, 0);
  scratch.folded.clear();
  fold_walks<false>(function, bound, scratch);
}

}  // namespace opt::constant_folding
