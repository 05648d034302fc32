#include "opt/common_subexpr.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "ir/visit.h"

namespace opt::common_subexpr {

using namespace ::ir::ir;

OperandKey OperandKey::of(const Operand& operand) {
  if (const ::ir::ir::Value* v = operand.as_value()) return OperandKey{Value{v->id}};
  const Constant& c = std::get<Constant>(operand.v);
  if (const auto* i = c.as<Constant::Int>()) return OperandKey{Int{i->value}};
  if (const auto* f = c.as<Constant::Float>()) {
    uint64_t bits;
    std::memcpy(&bits, &f->value, sizeof bits);
    return OperandKey{Float{bits}};
  }
  if (c.is<Constant::Null>()) return OperandKey{Null{}};
  return OperandKey{Other{}};
}

namespace {

// The width class the code generators compute an operation at: an I32 and
// an I64 addition of the same operands give different values, so they must
// not merge; I64 and pointer operations are the same computation.
uint8_t width_class(const IrType& ty) {
  if (ty.is_float()) return 1;
  switch (ty.tag()) {
    case 1:
    case 2: return 2;
    case 3: return 3;
    case 4: return 4;
    default: return 5;
  }
}

struct InstKey {
  uint8_t op;
  uint8_t width;
  OperandKey lhs;
  OperandKey rhs;
  bool operator==(const InstKey&) const = default;
};

std::size_t hash_operand(const OperandKey& k) {
  std::size_t h = k.v.index() * 0x9E3779B97F4A7C15ull;
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, OperandKey::Value>) h ^= std::hash<uint64_t>{}(x.id);
        if constexpr (std::is_same_v<T, OperandKey::Int>) h ^= std::hash<int64_t>{}(x.value);
        if constexpr (std::is_same_v<T, OperandKey::Float>) h ^= std::hash<uint64_t>{}(x.bits);
      },
      k.v);
  return h;
}

struct InstKeyHash {
  std::size_t operator()(const InstKey& k) const noexcept {
    std::size_t h = (std::size_t{k.op} << 8) | k.width;
    h = h * 31 + hash_operand(k.lhs);
    h = h * 1000003 + hash_operand(k.rhs);
    return h;
  }
};

using KeyMap = std::unordered_map<InstKey, Value, InstKeyHash>;

}  // namespace

void eliminate_common_subexprs(Function& function) {
  // Finding: keys from the operands as they stand, before any rewriting.
  std::unordered_map<Value, Value, ValueHash> replacement;  // duplicate -> first
  KeyMap binops, icmps;
  for (const BasicBlock& block : function.blocks) {
    binops.clear();
    icmps.clear();
    for (const Instruction& inst : block.instructions) {
      if (!inst.result) continue;
      KeyMap* map = nullptr;
      InstKey key;
      if (const auto* b = inst.kind.as<InstructionKind::BinOp>()) {
        map = &binops;
        key = InstKey{static_cast<uint8_t>(b->op), width_class(b->ty), OperandKey::of(b->lhs), OperandKey::of(b->rhs)};
      } else if (const auto* c = inst.kind.as<InstructionKind::ICmp>()) {
        map = &icmps;
        key = InstKey{static_cast<uint8_t>(c->pred), width_class(c->ty), OperandKey::of(c->lhs),
                      OperandKey::of(c->rhs)};
      } else {
        continue;
      }
      auto [it, inserted] = map->emplace(std::move(key), *inst.result);
      if (!inserted) replacement.emplace(*inst.result, it->second);
    }
  }
  if (replacement.empty()) return;

  // Rewriting: a first result is never itself a duplicate, so one lookup
  // per operand suffices.
  for (BasicBlock& block : function.blocks) {
    ::ir::visit::for_each_operand(block, [&](Operand& op) {
      if (Value* v = op.as_value()) {
        auto it = replacement.find(*v);
        if (it != replacement.end()) *v = it->second;
      }
    });
  }

  // Deleting the duplicates; everything else keeps its order.
  for (BasicBlock& block : function.blocks) {
    auto& insts = block.instructions;
    insts.erase(std::remove_if(insts.begin(), insts.end(),
                               [&](const Instruction& i) {
                                 return i.result && (i.kind.is<InstructionKind::BinOp>() ||
                                                     i.kind.is<InstructionKind::ICmp>()) &&
                                        replacement.count(*i.result);
                               }),
                insts.end());
  }
}

}  // namespace opt::common_subexpr
