// The x86-64 back end: AT&T assembly on a %rbp frame, every value in its own
// 8-byte slot, operands loaded into fixed scratch registers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codegen/asm.h"
#include "codegen/model.h"
#include "codegen/walk.h"
#include "common/error.h"
#include "ir/ir.h"
#include "ir/value_map.h"

namespace codegen::x86_64 {

namespace ir = ::ir::ir;

// The names of its data directives. The psABI aligns an array variable of
// 16 bytes or more to 16, and code built by other compilers may read such
// an array, named from its own file, with aligned vector instructions.
inline constexpr DataDirectives kData{"align", "value", "long", "quad", 16};

// "-24(%rbp)": a frame slot.
inline asm_::ShortText slot(int64_t off) {
  asm_::ShortText t;
  t.add(off).add("(%rbp)");
  return t;
}

// The scratch registers operands are loaded into, kept as pieces so that
// a load copies its register's text from read-only data.
inline constexpr asm_::Piece kRax = "%rax";
inline constexpr asm_::Piece kRcx = "%rcx";
inline constexpr asm_::Piece kXmm0 = "%xmm0";
inline constexpr asm_::Piece kXmm1 = "%xmm1";

// The registers the first integer and floating arguments travel in.
inline constexpr asm_::Piece kIntArgRegs[] = {"%rdi", "%rsi", "%rdx", "%rcx", "%r8", "%r9"};
inline constexpr asm_::Piece kXmmArgRegs[] = {"%xmm0", "%xmm1", "%xmm2", "%xmm3", "%xmm4", "%xmm5", "%xmm6", "%xmm7"};

// "$5": an immediate.
inline asm_::Imm imm(int64_t v) { return asm_::Imm{v, '$'}; }

using model::ValueEntry;

struct Codegen : model::FunctionWalk<Codegen> {
  // The walk's questions (codegen/walk.h): slots run down from %rbp, and
  // the pushed %rbp lies outside the frame's adjustment.
  static const DataDirectives& directives() { return kData; }
  static int64_t slot_offset(int64_t, int64_t after) { return -after; }
  static constexpr int64_t kSaveArea = 0;
  static constexpr model::CallingConvention kConvention{std::size(kIntArgRegs), std::size(kXmmArgRegs), false};

  // Operand loaders.
  void load_operand_to_reg(const ir::Operand& op);
  void load_operand_safe(const ir::Operand& op, const asm_::Piece& reg) {
    if (const auto* v = op.as_value()) load_entry(values.find(v->id), reg);
    else load_constant(*op.as<ir::Constant>(), reg);
  }
  void load_float_operand(const ir::Operand& op, const asm_::Piece& xmm);

  // "{base}l" for size 4, "{base}q" otherwise.
  static std::string typed_inst(std::string_view base, uint64_t size);
  // (mnemonic, register) of an integer load or store of `size` bytes.
  using MovForm = std::pair<asm_::Piece, asm_::Piece>;
  static const MovForm& typed_mov_load(uint64_t size) {
    using P = asm_::Piece;
    static constexpr MovForm kForms[] = {
        {P("movzbl"), P("%eax")}, {P("movzwl"), P("%eax")}, {P("movslq"), P("%rax")}, {P("movq"), P("%rax")}};
    return kForms[size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3];
  }
  static const MovForm& typed_mov_store(uint64_t size) {
    using P = asm_::Piece;
    static constexpr MovForm kForms[] = {
        {P("movb"), P("%al")}, {P("movw"), P("%ax")}, {P("movl"), P("%eax")}, {P("movq"), P("%rax")}};
    return kForms[size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3];
  }

 private:
  // Text of a symbol operand, reused from line to line.
  std::string symbol_text_;

  friend struct model::FunctionWalk<Codegen>;
  void frame_ready() { prepare_slot_texts(frame_size); }
  void emit_prologue();
  void begin_body(const ir::Function&) {}
  // The terminators' lines.
  void return_float(const ir::Operand& value, bool single);
  void return_truncated(const ir::Operand& value);
  void return_int(const ir::Operand& value, const ir::IrType&) { load_operand_to_reg(value); }
  void emit_epilogue();
  void jump(std::string_view label);
  void branch_on_float(const ir::Operand& cond, std::string_view then_label, std::string_view else_label);
  void branch_on_int(const ir::Operand& cond, uint64_t size, std::string_view then_label, std::string_view else_label);
  void trap() { output.inst_pieces("ud2"); }

  // A call's result comes back where every other one is computed.
  // Inline in the walk's dispatch, its one caller (in isel.cpp).
  [[gnu::always_inline]] inline void store_result(const ir::Instruction& inst, bool is_float, bool from_call);
  void store_parameter(const model::ArgPlace& p, int64_t dst);
  // Loads an operand as an integer into `reg`; a floating operand is
  // converted (truncated toward zero) through "%xmm0".
  // An integer value, for the most part held in its slot, and an integer
  // constant, between them nearly every operand, are loaded here.
  void load_int_operand(const ir::Operand& op, const asm_::Piece& reg) {
    if (const auto* v = op.as_value()) {
      const ValueEntry* e = values.find(v->id);
      if (!e || !e->type.is_float()) {
        load_entry(e, reg);
        return;
      }
    } else if (const auto* i = op.as<ir::Constant>()->as<ir::Constant::Int>()) {
      output.inst2_pieces("movq", imm(i->value), reg);
      return;
    }
    load_other_int_operand(op, reg);
  }
  // `load_int_operand` of the other operands.
  void load_other_int_operand(const ir::Operand& op, const asm_::Piece& reg);
  // `load_operand_safe` of a value with its entry found (null: a value the
  // frame pass gave no place, which loads nothing). Nearly every operand is
  // a value held in its slot.
  void load_entry(const ValueEntry* e, const asm_::Piece& reg) {
    if (e && e->kind == ValueEntry::Slot) output.inst2_pieces("movq", slot_text(e->offset), reg);
    else if (e) load_address_entry(*e, reg);
  }
  // `load_entry` of an alloca's or a string constant's address.
  void load_address_entry(const ValueEntry& e, const asm_::Piece& reg);
  // A memory operand: base register and displacement.
  struct Address {
    bool frame = true;  // off %rbp; otherwise off the pointer in %rcx
    int64_t offset = 0;
  };
  // "{offset + extra}({base})", the offset left out when it is 0 off a
  // pointer; valid until the next call of this or `slot_text`.
  const asm_::Piece& address_text(const Address& a, int64_t extra = 0) {
    int64_t off = a.offset + extra;
    if (a.frame) return slot_text(off);
    // The common access through a loaded pointer.
    static constexpr asm_::Piece kAtRcx = "(%rcx)";
    if (off == 0) return kAtRcx;
    return rcx_address_text(off);
  }
  // "{off}(%rcx)", valid until the next call of this or `slot_text`.
  const asm_::Piece& rcx_address_text(int64_t off);
  // `slot(off)`, valid until the next function or the next call with an
  // offset that is no cached slot. The texts of the slot offsets are kept
  // for the whole module, formatted once each: every function numbers its
  // slots from the same base.
  const asm_::Piece& slot_text(int64_t off) {
    if (off <= 0 && off % 8 == 0) {
      std::size_t k = static_cast<std::size_t>(0 - static_cast<uint64_t>(off)) / 8;
      if (k < slot_text_count_) return slot_text_data_[k];
    }
    return uncached_slot_text(off);
  }
  const asm_::Piece& uncached_slot_text(int64_t off);
  void load_constant(const ir::Constant& c, const asm_::Piece& reg);
  // Formats the texts of the slot offsets of a frame of `frame_bytes` not
  // formatted yet.
  void prepare_slot_texts(int64_t frame_bytes);
  std::vector<asm_::Piece> slot_texts_;  // by -offset / 8
  // `slot_texts_` as read by `slot_text`.
  const asm_::Piece* slot_text_data_ = nullptr;
  std::size_t slot_text_count_ = 0;
  asm_::ShortText scratch_text_;
  asm_::Piece scratch_piece_;
  // The memory operand of a load or store: the slot itself for an alloca
  // result, otherwise "(%rcx)" after loading the pointer into %rcx.
  Address access_address(const ir::Operand& ptr) {
    if (auto* v = ptr.as_value()) {
      const ValueEntry* e = values.find(v->id);
      if (e && e->kind == ValueEntry::Alloca) return Address{true, e->offset};
      load_entry(e, kRcx);
    } else {
      load_constant(*ptr.as<ir::Constant>(), kRcx);
    }
    return Address{false, 0};
  }
  // Copies `size` bytes between two memory operands' bases and offsets
  // through %rax, in 8-, 4-, 2- and 1-byte pieces.
  void copy_bytes(const Address& src, const Address& dst, uint64_t size);
  // Aggregates and conversions, for the walk.
  Address slot_address(int64_t slot) const { return Address{true, slot}; }
  // `n` bytes of an integer constant's value at `o` bytes into `dst`.
  void store_constant_piece(const Address& dst, int64_t o, uint64_t n, uint64_t chunk);
  void load_to_result(const ir::Operand& op) { load_operand_safe(op, kRax); }
  void load_float_to_result(const ir::Operand& op) { load_float_operand(op, kXmm0); }
  void truncate_result() { output.inst2_pieces("cvttsd2siq", "%xmm0", "%rax"); }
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

// The module's whole x86-64 assembly text.
common::Res<std::string> generate(const ir::Module& module);

}  // namespace codegen::x86_64
