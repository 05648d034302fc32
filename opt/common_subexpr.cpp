#include "opt/common_subexpr.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "ir/value_map.h"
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

// The keys of one block and the first result of each: open addressing in
// one vector, emptied per block by moving to a new stamp rather than by
// clearing every slot.
class BlockKeys {
 public:
  // Empties the table and makes room for `count` keys.
  void start(std::size_t count) {
    if (2 * count > slots_.size()) {
      std::size_t cap = 16;
      while (cap < 2 * count) cap *= 2;
      slots_.assign(cap, Slot{});
      stamp_ = 0;
    }
    if (++stamp_ == 0) {  // the stamp wrapped: old stamps would look current
      for (Slot& s : slots_) s.stamp = 0;
      stamp_ = 1;
    }
  }
  // The result already stored under `key`, else stores `value` and returns nothing.
  std::optional<Value> find_or_insert(const InstKey& key, Value value) {
    const std::size_t mask = slots_.size() - 1;
    uint64_t h = InstKeyHash{}(key);
    h = (h ^ (h >> 31)) * 0xBF58476D1CE4E5B9ull;  // spread the low bits the mask keeps
    std::size_t i = static_cast<std::size_t>(h ^ (h >> 29)) & mask;
    for (;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.stamp != stamp_) {
        s = Slot{key, value, stamp_};
        return std::nullopt;
      }
      if (s.key == key) return s.value;
    }
  }

 private:
  struct Slot {
    InstKey key{};
    Value value{};
    uint32_t stamp = 0;
  };
  std::vector<Slot> slots_;
  uint32_t stamp_ = 0;
};

// BinOps and ICmps share one table: their operations are told apart here.
constexpr uint8_t kICmpOp = 64;

}  // namespace

void eliminate_common_subexprs(Function& function) {
  // Finding: keys from the operands as they stand, before any rewriting.
  ::ir::value_map::ValueMap<Value> replacement;  // duplicate -> first
  replacement.reset(::ir::value_map::dense_value_limit(function));
  bool any = false;
  BlockKeys keys;
  for (const BasicBlock& block : function.blocks) {
    keys.start(block.instructions.size());
    for (const Instruction& inst : block.instructions) {
      if (!inst.result) continue;
      InstKey key;
      if (const auto* b = inst.kind.as<InstructionKind::BinOp>()) {
        key = InstKey{static_cast<uint8_t>(b->op), width_class(b->ty), OperandKey::of(b->lhs), OperandKey::of(b->rhs)};
      } else if (const auto* c = inst.kind.as<InstructionKind::ICmp>()) {
        key = InstKey{static_cast<uint8_t>(kICmpOp + static_cast<uint8_t>(c->pred)), width_class(c->ty),
                      OperandKey::of(c->lhs), OperandKey::of(c->rhs)};
      } else {
        continue;
      }
      std::optional<Value> first = keys.find_or_insert(key, *inst.result);
      if (first && !replacement.contains(inst.result->id)) {
        replacement.insert_or_assign(inst.result->id, *first);
        any = true;
      }
    }
  }
  if (!any) return;

  // Rewriting: a first result is never itself a duplicate, so one lookup
  // per operand suffices.
  for (BasicBlock& block : function.blocks) {
    ::ir::visit::for_each_operand(block, [&](Operand& op) {
      if (Value* v = op.as_value()) {
        if (const Value* first = replacement.find(v->id)) *v = *first;
      }
    });
  }

  // Deleting the duplicates; everything else keeps its order.
  for (BasicBlock& block : function.blocks) {
    auto& insts = block.instructions;
    insts.erase(std::remove_if(insts.begin(), insts.end(),
                               [&](const Instruction& i) {
                                 return i.result &&
                                        (i.kind.is<InstructionKind::BinOp>() || i.kind.is<InstructionKind::ICmp>()) &&
                                        replacement.contains(i.result->id);
                               }),
                insts.end());
  }
}

}  // namespace opt::common_subexpr
