#include "opt/common_subexpr.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "common/hash.h"
#include "ir/value_map.h"
#include "ir/visit.h"

namespace opt::common_subexpr {

namespace ir = ::ir::ir;

using namespace ::ir::ir;

OperandKey OperandKey::of(const Operand& operand) {
  if (const ir::Value* v = operand.as_value()) return OperandKey{Value{v->id}};
  const Constant& c = *operand.as<Constant>();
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
// not merge; I64 and pointer operations are the same computation. Nor may
// an F32 and an F64 operation of the same constants: the F32 one is rounded
// to float, and its result is passed and stored as a float.
uint8_t width_class(const IrType& ty) {
  if (ty.is<IrType::F32>()) return 6;
  if (ty.is_float()) return 1;
  switch (ty.tag()) {
    case 1:
    case 2: return 2;
    case 3: return 3;
    case 4: return 4;
    default: return 5;
  }
}

// An operand's key flat: the OperandKey alternative's index and its number
// (0 for Null and Other), which tell keys apart exactly as OperandKey does.
void pack(const Operand& operand, uint8_t& kind, uint64_t& bits) {
  if (const ir::Value* v = operand.as_value()) {
    kind = 0;
    bits = v->id;
    return;
  }
  const Constant& c = *operand.as<Constant>();
  switch (c.tag()) {
    case Constant::tag_of<Constant::Int>():
      kind = 1;
      bits = static_cast<uint64_t>(c.as<Constant::Int>()->value);
      return;
    case Constant::tag_of<Constant::Float>():
      kind = 2;
      std::memcpy(&bits, &c.as<Constant::Float>()->value, sizeof bits);
      return;
    case Constant::tag_of<Constant::Null>():
      kind = 3;
      bits = 0;
      return;
    default:
      kind = 4;
      bits = 0;
      return;
  }
}

// BinOps and ICmps share one table: their operations are told apart here.
constexpr uint8_t kICmpOp = 64;

// A block of at least this many instructions has its operations counted
// before the table is filled.
constexpr std::size_t kCountedBlock = std::size_t{1} << 14;

}  // namespace

// The table grows with the block's operations, at most half full, and keeps
// its storage from block to block: it is sized by the largest block's
// operations, not its instructions.
void RepeatFinder::start_block() {
  if (slots_.empty()) {
    slots_.assign(16, Slot{});
    grow_at_ = 8;
  }
  used_ = 0;
  if (++stamp_ == 0) {  // the stamp wrapped: old stamps would look current
    for (Slot& s : slots_) s.stamp = 0;
    stamp_ = 1;
  }
}

void RepeatFinder::reserve(std::size_t operations) {
  if (operations < grow_at_) return;
  std::size_t size = slots_.size();
  while (size / 2 <= operations) size *= 2;
  slots_ = std::vector<Slot>();  // freed before its successor is made
  slots_.assign(size, Slot{});
  grow_at_ = size / 2;
}

uint64_t RepeatFinder::hash(const Key& key) {
  const uint64_t head =
      (uint64_t{key.op} << 24) | (uint64_t{key.width} << 16) | (uint64_t{key.lhs_kind} << 8) | key.rhs_kind;
  return common::hash::mix(common::hash::combine(common::hash::combine(head, key.lhs), key.rhs));
}

void RepeatFinder::grow() {
  std::vector<Slot> old(2 * slots_.size());
  old.swap(slots_);
  grow_at_ = slots_.size() / 2;
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.stamp != stamp_) continue;
    std::size_t i = static_cast<std::size_t>(hash(s.key)) & mask;
    while (slots_[i].stamp == stamp_) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

std::optional<Value> RepeatFinder::repeat_of(const Instruction& inst) {
  if (!inst.result) return std::nullopt;
  Key key;
  const Operand* lhs;
  const Operand* rhs;
  if (const auto* b = inst.kind.as<InstructionKind::BinOp>()) {
    key.op = static_cast<uint8_t>(b->op);
    key.width = width_class(b->ty);
    lhs = &b->lhs;
    rhs = &b->rhs;
  } else if (const auto* c = inst.kind.as<InstructionKind::ICmp>()) {
    key.op = static_cast<uint8_t>(kICmpOp + static_cast<uint8_t>(c->pred));
    key.width = width_class(c->ty);
    lhs = &c->lhs;
    rhs = &c->rhs;
  } else {
    return std::nullopt;
  }
  pack(*lhs, key.lhs_kind, key.lhs);
  pack(*rhs, key.rhs_kind, key.rhs);

  if (used_ >= grow_at_) grow();
  const uint64_t h = hash(key);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = static_cast<std::size_t>(h) & mask;; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (s.stamp != stamp_) {
      s.key = key;
      s.value = *inst.result;
      s.stamp = stamp_;
      ++used_;
      return std::nullopt;
    }
    if (s.key == key) return s.value;
  }
}

Repeats find_repeats(const Function& function) {
  Repeats repeats;
  repeats.replacement_.reset(::ir::value_map::dense_value_limit(function));
  // The table keeps its storage from function to function as it does from
  // block to block: most functions would otherwise grow it afresh.
  thread_local RepeatFinder finder;
  for (const BasicBlock& block : function.blocks) {
    finder.start_block();
    // A long block's operations are counted first (a short one's table
    // grows in steps too small to matter).
    if (block.instructions.size() >= kCountedBlock) [[unlikely]] {
      std::size_t operations = 0;
      for (const Instruction& inst : block.instructions) {
        const std::size_t tag = inst.kind.tag();
        operations += tag == InstructionKind::tag_of<InstructionKind::BinOp>() ||
                      tag == InstructionKind::tag_of<InstructionKind::ICmp>();
      }
      finder.reserve(operations);
    }
    for (const Instruction& inst : block.instructions) {
      const std::size_t tag = inst.kind.tag();
      if (tag != InstructionKind::tag_of<InstructionKind::BinOp>() &&
          tag != InstructionKind::tag_of<InstructionKind::ICmp>())
        continue;  // the finder passes over everything else
      std::optional<Value> first = finder.repeat_of(inst);
      if (first && !repeats.replacement_.contains(inst.result->id)) {
        repeats.replacement_.insert_or_assign(inst.result->id, *first);
        repeats.any_ = true;
      }
    }
  }
  if (finder.large()) finder = RepeatFinder();
  return repeats;
}

void eliminate_common_subexprs(Function& function) {
  const Repeats repeats = find_repeats(function);
  if (repeats.empty()) return;
  for (BasicBlock& block : function.blocks) {
    ::ir::visit::for_each_operand(block, [&](Operand& op) { repeats.rewrite(op); });
  }
  // Deleting the repeats; everything else keeps its order.
  for (BasicBlock& block : function.blocks) {
    auto& insts = block.instructions;
    insts.erase(std::remove_if(insts.begin(), insts.end(), [&](const Instruction& i) { return repeats.is_repeat(i); }),
                insts.end());
  }
}

}  // namespace opt::common_subexpr
