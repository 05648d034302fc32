// What every back end shares: the module layout (strings, globals, text,
// float pool), the frame pass that gives every result its own stack slot,
// the binding of parameters to the entry block's allocas, and the float
// pool. Each back end adds its own frame base, registers and instructions;
// the walk over a function that they share is in codegen/walk.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "codegen/asm.h"
#include "codegen/target.h"
#include "common/error.h"
#include "ir/ir.h"
#include "ir/value_map.h"

namespace codegen::model {

namespace ir = ::ir::ir;

// `IrType::size` answered inline for the scalar types, which are nearly
// all the types instruction selection asks about.
inline uint64_t type_size(const ir::IrType& t) {
  // Void, I1, I8, I16, I32, I64, F32, F64, Ptr.
  static constexpr uint8_t kScalar[] = {0, 1, 1, 2, 4, 8, 4, 8, 8};
  static_assert(ir::IrType::tag_of<ir::IrType::Ptr>() == 8 &&
                ir::IrType::tag_of<ir::IrType::I32>() == 4);
  std::size_t tag = t.tag();
  return tag < sizeof kScalar ? kScalar[tag] : t.size();
}

// F32 or F64.
inline bool is_float_type(const ir::IrType& t) { return t.is_float(); }

// A loaded value too big for one 8-byte slot (a whole structure, union or
// array): its slot is as large as the type, rounded up to 8, and it is
// copied in and out byte for byte.
inline bool is_memory_value(const ir::IrType& t) { return !t.is_pointer() && type_size(t) > 8; }

// Operation width of an integer type: 8 for i64 and pointers, else 8 from
// five bytes up and 4 below.
inline uint64_t op_width(const ir::IrType& t) {
  if (t.is<ir::IrType::I64>() || t.is_pointer()) return 8;
  return type_size(t) >= 5 ? 8 : 4;
}

// 1 or 2 for a type whose values are one or two bytes, else 0: computed in
// 32 bits, so operations that read the upper bits extend them first.
inline uint64_t narrow_size(const ir::IrType& t) {
  if (t.is_pointer()) return 0;
  uint64_t s = type_size(t);
  return s == 1 || s == 2 ? s : 0;
}

// Which operands of a binary operation on one- or two-byte values are
// extended first, and how: they sit in 32-bit registers with whatever their
// producer left above them, and division and right shifts read those bits.
struct NarrowOperands {
  uint64_t bytes = 0;      // 1 or 2; 0 when nothing is extended
  bool is_signed = false;  // sign-extended, else zero-extended
  bool rhs = false;        // the second operand too (not a shift's amount)
};
inline NarrowOperands narrow_operands(const ir::IrType& ty, ir::BinOpKind op) {
  using K = ir::BinOpKind;
  NarrowOperands n;
  if (uint64_t bytes = narrow_size(ty)) {
    bool sign = op == K::SDiv || op == K::SRem || op == K::AShr;
    if (sign || op == K::UDiv || op == K::URem || op == K::LShr) {
      n.bytes = bytes;
      n.is_signed = sign;
      n.rhs = op != K::AShr && op != K::LShr;
    }
  }
  return n;
}

// A size one load or store moves at once.
inline bool scalar_size(uint64_t size) { return size == 1 || size == 2 || size == 4 || size == 8; }

// The pieces of an object of `size` bytes, largest first (8, 4, 2, 1):
// `visit(offset, bytes)` for each, to copy it piece by piece.
template <typename Visit>
void for_each_copy_piece(uint64_t size, Visit&& visit) {
  uint64_t done = 0;
  for (uint64_t n : {8u, 4u, 2u, 1u}) {
    for (; size - done >= n; done += n) visit(done, n);
  }
}

// An integer constant stored into an object of `size` bytes: its own
// little-endian bytes, then zeros. `visit(offset, bytes, chunk)` for each
// piece, in order.
template <typename Visit>
void for_each_constant_piece(uint64_t size, uint64_t value, Visit&& visit) {
  for (uint64_t o = 0; o < size;) {
    uint64_t room = size - o;
    if (o < 8 && 8 - o < room) room = 8 - o;
    uint64_t n = room >= 8 ? 8 : room >= 4 ? 4 : room >= 2 ? 2 : 1;
    uint64_t chunk = o >= 8 ? 0 : (n == 8 ? value : (value >> (8 * o)) & ((uint64_t{1} << (8 * n)) - 1));
    visit(o, n, chunk);
    o += n;
  }
}

// Rough size of a module's text, to reserve the output once.
std::size_t estimate_text_size(const ir::Module& module);

// Whether a function's code may come near 1 MiB, the reach of the shorter
// branches some targets have: its branches then take a form that reaches any
// distance. Counted generously in instruction words, and half of that reach
// is the bound, so a function that stays below it never needs the far form.
bool may_exceed_branch_range(const ir::Function& fn);

// The type the frame pass records for an instruction's result: a pointer to
// the allocated type for an alloca, i64 for addresses, i1 for comparisons,
// the instruction's own type otherwise.
ir::IrType recorded_type(const ir::InstructionKind& kind);

// The recorded type of a value as a view into the IR, so that no type is
// copied per value: the instruction's own type, or for an alloca the
// allocated type whose address the value is (a pointer to it). One word:
// the flag rides in the low bit of the (aligned) type's address, as a big
// function holds one per value.
class ValueType {
 public:
  ValueType() = default;
  ValueType(const ir::IrType* ty, bool address = false)
      : bits_(reinterpret_cast<std::uintptr_t>(ty) | static_cast<std::uintptr_t>(address)) {}

  bool is_pointer() const { return address() || ty()->is_pointer(); }
  bool is_float() const { return !address() && ty()->is_float(); }
  bool is_f32() const { return !address() && ty()->is<ir::IrType::F32>(); }
  uint64_t size() const { return address() ? 8 : type_size(*ty()); }
  // Same as `text()` of the recorded IrType.
  std::string text() const;

 private:
  static_assert(alignof(ir::IrType) >= 2, "the address flag needs a free low bit");
  const ir::IrType* ty() const { return reinterpret_cast<const ir::IrType*>(bits_ & ~std::uintptr_t{1}); }
  bool address() const { return (bits_ & 1) != 0; }
  std::uintptr_t bits_ = 0;
};

// What a back end knows of one value while it translates a function: its
// slot (the offset from the target's own frame base), its recorded type,
// and what an operand naming it stands for. One entry per value, so that
// reading an operand takes one look-up; kept to 24 bytes, as a big
// function has as many as it has instructions.
struct ValueEntry {
  enum Kind : uint8_t {
    Slot = 0,    // the value held in its slot
    Alloca = 1,  // the slot's own address
    String = 2,  // the address of string constant `string_id`
  };
  // Frames are refused beyond 31 bits, so an offset fits.
  int32_t offset = 0;
  // A constant numbered beyond 32 bits leaves its value a Slot: read back
  // from the slot, which holds the address too.
  uint32_t string_id = 0;
  ValueType type;
  Kind kind = Slot;
};
static_assert(sizeof(ValueEntry) <= 24);

// The width (1, 2 or 4 bytes) an integer extension of `value`, whose
// recorded type is `from` (null: not an instruction's result), to `to`
// widens from; 0 when the loaded value already is the result.
uint64_t extension_source(const ir::Operand& value, const ValueType* from, const ir::IrType& to, bool is_signed);

// The size of an integer value (recorded type `from`, null: a constant)
// converted to a floating type: a pointer or constant counts as 8 bytes.
inline uint64_t int_source_size(const ValueType* from) { return from ? (from->is_pointer() ? 8 : from->size()) : 8; }

// Whether a conversion of an integer of `size` bytes (`known` its value
// when constant) to single precision must round straight to float: a 64-bit
// integer beyond 2^53 would be rounded twice on its way through a double.
inline bool rounds_straight_to_single(uint64_t size, bool to_single, std::optional<int64_t> known) {
  constexpr int64_t kExact = int64_t{1} << 53;
  return to_single && size == 8 && !(known && *known >= -kExact && *known <= kExact);
}

// `recorded_type_view` of the kinds not answered inline.
ValueType recorded_type_view_other(const ir::InstructionKind& kind);

// `recorded_type` without the copy; points into `kind` or at a shared
// constant type. Loads and arithmetic, most results, inline.
inline ValueType recorded_type_view(const ir::InstructionKind& kind) {
  using K = ir::InstructionKind;
  switch (kind.tag()) {
    case K::tag_of<K::Load>(): return ValueType{&kind.as<K::Load>()->ty};
    case K::tag_of<K::BinOp>(): return ValueType{&kind.as<K::BinOp>()->ty};
    default: return recorded_type_view_other(kind);
  }
}

// One result of the frame pass, in instruction order. `before` and `after`
// are the running frame depth P before and after the value's step; each
// target derives its slot offset from them.
struct FrameSlot {
  ir::Value value;
  int64_t before = 0;
  int64_t after = 0;
  bool is_alloca = false;
  ir::IrType type;
};

struct FrameLayout {
  std::vector<FrameSlot> slots;
  int64_t frame_size = 0;  // P rounded up to 16
  // Set when the frame does not fit a signed 32-bit displacement.
  bool too_large = false;
  // Set when results share slots (a function past kOwnSlotsUpTo).
  bool packed = false;
};

// The largest frame size whose slots and adjustments all fit a signed
// 32-bit displacement.
inline constexpr int64_t kMaxFrame = 0x7FFFFFF0;

// The bytes of the slot of an instruction's result: 8, or for an alloca or
// a memory value its type's size rounded up to 8 (a size past `kMaxFrame`
// as it is). `fixed` tells which: those keep their slot for the whole
// function.
inline uint64_t result_bytes(const ir::Instruction& inst, bool& fixed) {
  using ir::InstructionKind;
  constexpr uint64_t kMax = static_cast<uint64_t>(kMaxFrame);
  auto* a = inst.kind.as<InstructionKind::Alloca>();
  auto* l = inst.kind.as<InstructionKind::Load>();
  fixed = a || (l && is_memory_value(l->ty));
  if (!fixed) return 8;
  uint64_t size = type_size(a ? a->ty : l->ty);
  return size > kMax ? size : (size + 7) / 8 * 8;
}

// Every 8-byte result has a slot of its own while they take at most this
// many bytes together. Beyond it (a function of some ten thousand
// statements), a frame of one slot per result would grow with the
// function until it overflows the stack at run time: there results used
// only within their own block share slots (`pack_frame`).
inline constexpr uint64_t kOwnSlotsUpTo = 64 * 1024;

// Whether a call of `callee` may return a second time (setjmp and its
// kin): code after it runs again with the frame as the jump found it, so a
// function that calls one keeps a slot of its own for every result.
bool returns_twice(std::string_view callee);

// The frame of a function past kOwnSlotsUpTo: the offset (`before`) of each
// result's slot, in instruction order, and the frame's depth. First one
// area that every block uses again, where a result takes a slot freed by a
// result whose last use has passed; after it allocas, memory values and
// results used outside their block (or before they are made), one slot
// each. No result shares a slot with an operand of its own instruction.
struct PackedFrame {
  std::vector<uint64_t> before;
  uint64_t depth = 0;
  bool too_large = false;
};
PackedFrame pack_frame(const ir::Function& fn);

// The frame pass without building a layout: calls
// `visit(instruction, before, after, is_alloca)` for every instruction with
// a result, in order. Every result gets a slot of `result_bytes`, its own
// unless the function is past kOwnSlotsUpTo (and calls nothing that
// returns twice). Returns the frame size and
// whether the frame is too large (`slots` left empty).
template <typename Visit>
FrameLayout walk_frame(const ir::Function& fn, Visit&& visit) {
  using ir::InstructionKind;
  FrameLayout layout;
  // Unsigned and saturating: a huge array must not wrap into a small frame.
  uint64_t p = 0;
  constexpr uint64_t kMax = static_cast<uint64_t>(kMaxFrame);
  uint64_t shared = 0;
  bool twice = false;
  for (const auto& block : fn.blocks)
    for (const auto& inst : block.instructions) {
      if (auto* call = inst.kind.as<InstructionKind::Call>(); call && returns_twice(*call->callee)) twice = true;
      if (!inst.result) continue;
      bool fixed = false;
      result_bytes(inst, fixed);
      if (!fixed) shared += 8;
    }
  const bool pack = shared > kOwnSlotsUpTo && !twice;
  PackedFrame packed;
  if (pack) packed = pack_frame(fn);
  std::size_t r = 0;
  for (const auto& block : fn.blocks) {
    for (const auto& inst : block.instructions) {
      if (!inst.result) continue;
      bool fixed = false;
      const uint64_t n = result_bytes(inst, fixed);
      uint64_t before = p, after;
      if (pack) {
        before = std::min(packed.before[r++], kMax);
        after = std::min(before + n, kMax);
      } else {
        if (n > kMax || p + n > kMax) {
          layout.too_large = true;
          p = kMax;
        } else {
          p += n;
        }
        after = p;
      }
      visit(inst, static_cast<int64_t>(before), static_cast<int64_t>(after), inst.kind.is<InstructionKind::Alloca>());
    }
  }
  if (pack) {
    layout.packed = true;
    layout.too_large = packed.too_large;
    p = packed.depth;
  }
  uint64_t frame = (p + 15) / 16 * 16;
  if (frame > kMax) layout.too_large = true;
  layout.frame_size = static_cast<int64_t>(frame);
  return layout;
}

// What no back end passes through registers: a return value or parameter
// too big for one slot. The problem's text, or nothing.
std::optional<std::string> unsupported_signature(const ir::Function& fn);

// The same for a call: a return value or argument too big for one slot
// (`type_of` gives an operand's recorded type, or null). Checked before
// anything of the call is written.
template <typename TypeOf>
std::optional<std::string> unsupported_call(const ir::InstructionKind::Call& call, TypeOf&& type_of) {
  // Aggregates beyond 8 bytes travel in memory under the platforms'
  // conventions, which the back ends do not implement.
  if (is_memory_value(call.ret_ty))
    return "calling '" + *call.callee + "' with a " + std::to_string(call.ret_ty.size()) +
           "-byte return value is not supported";
  for (const auto& op : call.args) {
    const ValueType* t = type_of(op);
    if (t && !t->is_pointer() && t->size() > 8)
      return "passing a " + std::to_string(t->size()) + "-byte argument to '" + *call.callee + "' is not supported";
  }
  return std::nullopt;
}

// The frame pass with every slot recorded.
FrameLayout calculate_stack_size(const ir::Function& fn);

// Parameter i of the function is the i-th alloca of the entry block
// (allocas only counted). One entry per parameter: the alloca's result, or
// nothing when that alloca has no result or does not exist.
std::vector<std::optional<ir::Value>> bind_parameters(const ir::Function& fn);

// A module's floating-point constants, each 64-bit pattern once, in the
// order of first use.
struct FloatPool {
  std::vector<double> constants;
  // Index of the entry with this value's 64-bit pattern, appending the
  // value when there is none.
  std::size_t add(double value);

 private:
  std::unordered_map<uint64_t, std::size_t> index_;
};

// ".LC{id}" string literals in ".section .rodata", then an empty line; nothing
// without string constants.
void emit_string_constants(asm_::AsmPrinter& out, const ir::Module& module);

// Each global as its own group: section, ".globl name", alignment, label,
// its bytes, an empty line.
void emit_globals(asm_::AsmPrinter& out, const ir::Module& module, const DataDirectives& d);

// What stands before the functions: string literals, globals, then the
// switch to ".text".
void emit_prelude(asm_::AsmPrinter& out, const ir::Module& module, const DataDirectives& d);

// The end of a module: the pool in ".section .rodata", one aligned
// ".LCf_{i}" entry each, then an empty line (nothing for an empty pool);
// then, always, the section line of an empty ".note.GNU-stack".
void emit_module_end(asm_::AsmPrinter& out, const std::vector<double>& pool, const DataDirectives& d);

// ".L{function}.{label}": no C name holds a '.', so no two functions can
// spell the same block label ("f" with "lbl_x" and "f_lbl" with "x" could
// with a '_').
std::string block_label(std::string_view function, std::string_view label);

// The 64-bit pattern of a double.
uint64_t double_bits(double d);
// The 32-bit pattern of a double rounded to single precision.
uint32_t single_bits(double d);

// The module's whole text through a back end's state: the prelude, each
// defined function in order, then the float pool and the stack note.
template <typename Codegen>
common::Res<common::Unit> generate_module(Codegen& cg, const ir::Module& module) {
  cg.output.reserve(estimate_text_size(module));
  cg.generate_prelude(module);
  for (const auto& fn : module.functions) {
    if (fn.is_declaration) continue;
    if (auto r = cg.generate_function(fn); !r) return r;
  }
  cg.generate_module_end();
  return common::Unit{};
}

}  // namespace codegen::model
