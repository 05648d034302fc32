// The RISC-V 64 back end: GNU assembly on an s0 frame, every value in its
// own 8-byte slot, operands loaded into fixed scratch registers (t0, t1;
// ft0, ft1), t6 reserved for addresses and constants out of 12-bit range.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/asm.h"
#include "codegen/model.h"
#include "codegen/walk.h"
#include "common/error.h"
#include "ir/ir.h"
#include "ir/value_map.h"

namespace codegen::riscv64 {

namespace ir = ::ir::ir;

// The names of its data directives.
inline constexpr DataDirectives kData{"balign", "half", "word", "dword"};

// Argument registers, integer and floating, in order.
inline constexpr std::string_view kIntArgRegs[] = {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7"};
inline constexpr std::string_view kFloatArgRegs[] = {"fa0", "fa1", "fa2", "fa3", "fa4", "fa5", "fa6", "fa7"};

using model::ValueEntry;

struct RiscvCodegen : model::FunctionWalk<RiscvCodegen> {
  // The walk's questions (codegen/walk.h): slots run down from s0 below the
  // saved ra and s0, which take the top 16 bytes of the frame's adjustment.
  static const DataDirectives& directives() { return kData; }
  static int64_t slot_offset(int64_t, int64_t after) { return -(after + 16); }
  static constexpr int64_t kSaveArea = 16;
  // Floating arguments take fa0-fa7, then (like every variadic argument)
  // the integer registers as their bit pattern, then the stack.
  static constexpr model::CallingConvention kConvention{std::size(kIntArgRegs), std::size(kFloatArgRegs), true};

  // dst = src + imm, through t6 when imm needs more than 12 bits.
  void emit_addi(std::string_view dst, std::string_view src, int64_t imm);
  // An operand into an integer register, as it is held (no conversion).
  void load_operand(const ir::Operand& op, std::string_view reg);
  // An operand into a floating register as a double; integers by value.
  // May use t0 (integer operands) and t6 (floating constants).
  void load_float_operand(const ir::Operand& op, std::string_view freg);

 private:
  uint64_t skip_labels_ = 0;  // module-wide counter of ".L.sk{n}"
  // Set when a function's code may be too long for "j" to reach across
  // it: its jumps then go through t0 ("jump"), which reaches any distance.
  bool far_jumps_ = false;
  std::string jump_target_;

  friend struct model::FunctionWalk<RiscvCodegen>;
  void frame_ready() {}
  void emit_prologue();
  void begin_body(const ir::Function& fn) { far_jumps_ = model::may_exceed_branch_range(fn); }
  // The terminators' lines.
  void return_float(const ir::Operand& value, bool single);
  void return_truncated(const ir::Operand& value);
  void return_int(const ir::Operand& value, const ir::IrType& type);
  void emit_epilogue();
  // An unconditional jump to the block `label` of the current function.
  void jump(std::string_view label);
  void branch_on_float(const ir::Operand& cond, std::string_view then_label, std::string_view else_label);
  void branch_on_int(const ir::Operand& cond, uint64_t size, std::string_view then_label, std::string_view else_label);
  void trap() { output.inst("unimp"); }
  // A fresh ".L.sk{n}", and the two jumps a conditional branch to it hops
  // between.
  asm_::ShortText skip_label();
  void jump_either(std::string_view skip, std::string_view then_label, std::string_view else_label);

  // "{off}({base})", or "0(t6)" after forming the address in t6 when the
  // offset needs more than 12 bits.
  asm_::ShortText mem(int64_t off, std::string_view base);
  // An operand as an integer: a floating one is truncated toward zero.
  void load_int(const ir::Operand& op, std::string_view reg);
  // t0 or ft0 into the result's slot; a call's result from a0 or fa0.
  // Inline in the walk's dispatch, its one caller (in isel.cpp).
  [[gnu::always_inline]] inline void store_result(const ir::Instruction& inst, bool is_float, bool from_call);
  void store_parameter(const model::ArgPlace& p, int64_t dst);
  // The memory of a load or store: a frame slot, or what t1 points at.
  struct Address {
    bool frame = true;
    int64_t offset = 0;
  };
  Address access_address(const ir::Operand& ptr);
  asm_::ShortText address_text(const Address& a, int64_t extra = 0) {
    return mem(a.offset + extra, a.frame ? "s0" : "t1");
  }
  void copy_bytes(const Address& src, const Address& dst, uint64_t size);
  // Aggregates and conversions, for the walk.
  Address slot_address(int64_t slot) const { return Address{true, slot}; }
  // `n` bytes of an integer constant's value at `o` bytes into `dst`.
  void store_constant_piece(const Address& dst, int64_t o, uint64_t n, uint64_t chunk);
  void load_to_result(const ir::Operand& op) { load_operand(op, "t0"); }
  void load_float_to_result(const ir::Operand& op) { load_float_operand(op, "ft0"); }
  void truncate_result() { float_to_int("t0"); }
  void round_result_to_single();
  void int_to_float_result(bool single);
  // Addresses and conversions, for the walk.
  void select_string_addr(uint64_t id);
  void select_global_addr(const std::string& name);
  void add_to_result(const ir::Operand& op);
  void extend_result(uint64_t bytes, bool is_signed) { extend("t0", bytes, !is_signed); }
  void select_load(const ir::InstructionKind::Load& load);
  common::Res<common::Unit> select_store(const ir::InstructionKind::Store& store);
  common::Res<common::Unit> select_binop(const ir::InstructionKind::BinOp& op);
  void select_icmp(const ir::InstructionKind::ICmp& cmp);
  common::Res<common::Unit> select_call(const ir::InstructionKind::Call& call);
  // reg = ft0 truncated toward zero to 64 bits; out of range (and NaN)
  // gives the lowest value, as on the other targets, not a saturated one.
  void float_to_int(std::string_view reg);
  // Extends the low `bytes` bytes of `reg` to 64 bits in place.
  void extend(std::string_view reg, uint64_t bytes, bool zero);
};

// The module's whole RISC-V 64 assembly text.
common::Res<std::string> generate(const ir::Module& module);

}  // namespace codegen::riscv64
