// The AArch64 back end: GNU assembly on an sp-based frame, every value in its
// own slot above sp, operands loaded into fixed scratch registers.
#pragma once

#include <array>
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

namespace codegen::aarch64 {

namespace ir = ::ir::ir;

// The names of its data directives.
inline constexpr DataDirectives kData{"balign", "hword", "word", "xword"};

// Register numbers as written in the operands; 31 is sp as a base.
enum Reg : uint8_t { X0 = 0, X9 = 9, X10 = 10, X11 = 11, X29 = 29, X30 = 30, SP = 31 };
// Floating registers: d16 and d17 are the scratch pair, d0 to d7 the
// argument registers.
enum FReg : uint8_t { D0 = 0, D16 = 16, D17 = 17 };

// How a value is reached. Every value with a result has a slot at `offset`
// above sp; an alloca's value is the address of its slot, and a string
// address, once computed, is formed again from its label.
// Register names by number: x0..x30 with "sp" at 31, w0..w30, d0..d31,
// s0..s31.
constexpr std::array<asm_::Piece, 32> register_names(char prefix) {
  std::array<asm_::Piece, 32> r{};
  for (int i = 0; i < 32; ++i) {
    asm_::Piece& p = r[static_cast<std::size_t>(i)];
    p.text[0] = prefix;
    if (i < 10) {
      p.text[1] = static_cast<char>('0' + i);
      p.size = 2;
    } else {
      p.text[1] = static_cast<char>('0' + i / 10);
      p.text[2] = static_cast<char>('0' + i % 10);
      p.size = 3;
    }
  }
  if (prefix == 'x') {
    r[31] = asm_::Piece("sp");
  }
  return r;
}
inline constexpr std::array<asm_::Piece, 32> kX = register_names('x');
inline constexpr std::array<asm_::Piece, 32> kW = register_names('w');
inline constexpr std::array<asm_::Piece, 32> kD = register_names('d');
inline constexpr std::array<asm_::Piece, 32> kS = register_names('s');

using model::ValueEntry;

struct Aarch64Codegen : model::FunctionWalk<Aarch64Codegen> {
  // The walk's questions (codegen/walk.h): slots run up from sp, and the
  // saved x29 and x30 take the top 16 bytes of the frame's adjustment.
  static const DataDirectives& directives() { return kData; }
  static int64_t slot_offset(int64_t before, int64_t) { return before; }
  static constexpr int64_t kSaveArea = 16;
  // x0-x7 and d0-d7.
  static constexpr model::CallingConvention kConvention{8, 8, false};

  // Bytes of a call's outgoing stack arguments while they are allocated:
  // sp lies that much lower, so every sp-relative slot is that much further.
  int64_t sp_bias = 0;

  // sp -= n, sp += n, dst = sp + imm; through x11 beyond 4095.
  void emit_sub_sp(int64_t n);
  void emit_add_sp(int64_t n);
  void emit_add_imm(Reg dst, int64_t imm);
  // An operand's 64 bits into an integer register: a slot's content, an
  // alloca's address, a string's address, a constant.
  void load_operand(const ir::Operand& op, Reg reg);
  // An operand as a double into a floating register; an integer operand is
  // converted by value. `scratch` is the integer register it may use.
  void load_float_operand(const ir::Operand& op, FReg dreg, Reg scratch = X9);
  // Load mnemonic by size, and store mnemonic with its source register.
  static const asm_::Piece& typed_load(uint64_t size);
  struct StoreForm {
    asm_::Piece mnemonic;
    asm_::Piece reg;
  };
  static const StoreForm& typed_store(uint64_t size);

 private:
  std::string label_text_;
  std::string symbol_text_;
  // Set when a function's code may be too long for cbnz to reach its
  // targets: conditional branches then hop over an unconditional one.
  bool far_branches_ = false;
  uint64_t far_label_count_ = 0;
  asm_::ShortText imm_text_;
  asm_::ShortText mem_text_;
  // "[sp, #{8k}]" by k, formatted once per module.
  std::vector<asm_::Piece> sp_slot_texts_;

  friend struct model::FunctionWalk<Aarch64Codegen>;
  void frame_ready() { prepare_slot_texts(total); }
  void emit_prologue();
  void begin_body(const ir::Function& fn) { far_branches_ = model::may_exceed_branch_range(fn); }
  // The terminators' lines.
  void return_float(const ir::Operand& value, bool single);
  void return_truncated(const ir::Operand& value);
  void return_int(const ir::Operand& value, const ir::IrType&) { load_operand(value, X0); }
  void emit_epilogue();
  void jump(std::string_view label);
  void branch_on_float(const ir::Operand& cond, std::string_view then_label, std::string_view else_label);
  void branch_on_int(const ir::Operand& cond, uint64_t size, std::string_view then_label, std::string_view else_label);
  void trap() { output.inst1_pieces("udf", "#0"); }

  // "#{v}", valid until the next call.
  std::string_view imm(int64_t v) { return imm_text_.clear().add("#").add(v).view(); }
  void mov_imm(Reg reg, int64_t v);
  // "{mn} sp, sp, #{n}", through x11 beyond 4095.
  void move_sp(const asm_::Piece& mn, int64_t n);
  // One load or store of `width` bytes at base + off: the scaled
  // unsigned-offset form when the offset allows it, otherwise the address
  // formed in x11 first. An sp base is moved by `sp_bias`.
  void access(const asm_::Piece& mn, const asm_::Piece& reg, Reg base, int64_t off, uint64_t width);
  std::string_view mem_text(Reg base, int64_t off);
  void prepare_slot_texts(int64_t frame_bytes);
  // The address of a load or store: an alloca's slot directly, otherwise the
  // pointer loaded into x10.
  struct Address {
    Reg base = SP;
    int64_t offset = 0;
  };
  Address access_address(const ir::Operand& ptr);
  // d16 into `reg`, toward zero; NaN and values out of range give INT64_MIN.
  void double_to_int(Reg reg);
  // Loads an operand as an integer, converting a floating one (toward zero).
  void load_int_operand(const ir::Operand& op, Reg reg);
  // The result register (x9 or d16) into the result's slot; a call's result
  // from x0 or d0.
  // Inline in the walk's dispatch, its one caller (in isel.cpp).
  [[gnu::always_inline]] inline void store_result(const ir::Instruction& inst, bool is_float, bool from_call);
  void store_parameter(const model::ArgPlace& p, int64_t dst);
  void branch_if(Reg reg, bool wide, std::string_view then_label, std::string_view else_label);
  void copy_bytes(const Address& src, const Address& dst, uint64_t size);
  // Aggregates and conversions, for the walk.
  Address slot_address(int64_t slot) const { return Address{SP, slot}; }
  // `n` bytes of an integer constant's value at `o` bytes into `dst`.
  void store_constant_piece(const Address& dst, int64_t o, uint64_t n, uint64_t chunk);
  void load_to_result(const ir::Operand& op) { load_operand(op, X9); }
  void load_float_to_result(const ir::Operand& op) { load_float_operand(op, D16); }
  void truncate_result() { double_to_int(X9); }
  void round_result_to_single();
  void int_to_float_result(bool single);
  // Addresses and conversions, for the walk.
  void select_string_addr(uint64_t id);
  void select_global_addr(const std::string& name);
  void add_to_result(const ir::Operand& op);
  void extend_result(uint64_t bytes, bool is_signed);
  void select_load(const ir::InstructionKind::Load& load);
  common::Res<common::Unit> select_store(const ir::InstructionKind::Store& store);
  common::Res<common::Unit> select_binop(const ir::InstructionKind::BinOp& op);
  void select_icmp(const ir::InstructionKind::ICmp& cmp);
  common::Res<common::Unit> select_call(const ir::InstructionKind::Call& call);
};

// The module's whole AArch64 assembly text.
common::Res<std::string> generate(const ir::Module& module);

}  // namespace codegen::aarch64
