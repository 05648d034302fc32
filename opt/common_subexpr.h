// Common-subexpression elimination of BinOp and ICmp within a basic block.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "ir/ir.h"
#include "ir/value_map.h"

namespace opt::common_subexpr {

namespace ir = ::ir::ir;

// The identity of one operand: values by number, integers by value, floats
// by bit pattern (so 0.0 and -0.0 differ), all nulls alike, all undefs alike.
struct OperandKey {
  struct Value {
    uint64_t id;
    bool operator==(const Value&) const = default;
  };
  struct Int {
    int64_t value;
    bool operator==(const Int&) const = default;
  };
  struct Float {
    uint64_t bits;
    bool operator==(const Float&) const = default;
  };
  struct Null {
    bool operator==(const Null&) const = default;
  };
  struct Other {
    bool operator==(const Other&) const = default;
  };

  std::variant<Value, Int, Float, Null, Other> v;

  static OperandKey of(const ir::Operand& operand);
  bool operator==(const OperandKey&) const = default;
};

// Finds the BinOps and ICmps of one block that repeat an earlier one of the
// same block: same operation, same operands as written (keyed as
// OperandKey does, packed flat), same computation width. The table keeps
// its storage from block to block.
class RepeatFinder {
 public:
  // Empties the table for the next block.
  void start_block();
  // Makes room for `operations` BinOps and ICmps in the block just started,
  // before any is looked up: a table too small for them is replaced at once
  // by one large enough, instead of being doubled as they come, which would
  // hold the old table and the new one together.
  void reserve(std::size_t operations);
  // Whether the table has grown large: kept, it would hold a long block's
  // memory for the rest of the compile.
  bool large() const { return slots_.size() * sizeof(Slot) >= kLarge; }
  static constexpr std::size_t kLarge = std::size_t{1} << 20;
  // For a BinOp or ICmp with a result: the result of the earlier one of this
  // block it repeats; when there is none it is recorded as the first of its
  // key. Nothing for any other instruction.
  std::optional<ir::Value> repeat_of(const ir::Instruction& inst);

 private:
  struct Key {
    uint8_t op = 0;
    uint8_t width = 0;
    uint8_t lhs_kind = 0;
    uint8_t rhs_kind = 0;
    uint64_t lhs = 0;
    uint64_t rhs = 0;
    bool operator==(const Key&) const = default;
  };
  struct Slot {
    Key key{};
    ir::Value value{};
    uint32_t stamp = 0;  // current when equal to `stamp_`
  };
  static uint64_t hash(const Key& key);
  // Doubles the table, keeping the current block's entries.
  void grow();
  std::vector<Slot> slots_;
  std::size_t used_ = 0;     // the current block's entries
  std::size_t grow_at_ = 0;  // half the table's slots
  uint32_t stamp_ = 0;
};

// The repeats of one function: each repeating BinOp or ICmp with the
// earlier result that takes its place.
class Repeats {
 public:
  bool empty() const { return !any_; }
  // Makes an operand that names a repeat name the earlier result instead.
  // An earlier result is never itself a repeat, so once is enough.
  void rewrite(ir::Operand& op) const {
    if (ir::Value* v = op.as_value()) {
      if (const ir::Value* first = replacement_.find(v->id)) *v = *first;
    }
  }
  // Whether `inst` is one of the repeats, to be deleted.
  bool is_repeat(const ir::Instruction& inst) const {
    return any_ && inst.result &&
           (inst.kind.is<ir::InstructionKind::BinOp>() || inst.kind.is<ir::InstructionKind::ICmp>()) &&
           replacement_.contains(inst.result->id);
  }

 private:
  friend Repeats find_repeats(const ir::Function& function);
  ::ir::value_map::ValueMap<ir::Value> replacement_;  // repeat -> first
  bool any_ = false;
};

// The finding walk: keys from the operands as they stand, nothing changed.
Repeats find_repeats(const ir::Function& function);

// Merges each BinOp or ICmp that repeats an earlier one of the same block
// (same operation, same operands as written, same computation width) into
// the earlier one: its uses read the earlier result and it is deleted. Only
// within a block, since an earlier block need not run before a later one.
void eliminate_common_subexprs(ir::Function& function);

}  // namespace opt::common_subexpr
