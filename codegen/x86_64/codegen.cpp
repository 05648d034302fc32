#include "codegen/x86_64/codegen.h"

#include <algorithm>

#include "codegen/model.h"

namespace codegen::x86_64 {

namespace ir = ::ir::ir;

using ir::Constant;
using ir::Module;
using ir::Operand;

common::Res<std::string> generate(const Module& module) { return model::generate_text<Codegen>(module); }

void Codegen::prepare_slot_texts(int64_t frame_bytes) {
  // Beyond this many slots a frame's deeper offsets are formatted per use,
  // so that one huge frame costs no huge table: the table is made for the
  // many small frames, whose slots are used over and over.
  constexpr std::size_t kMaxCached = std::size_t{1} << 12;
  std::size_t want = std::min<std::size_t>(static_cast<std::size_t>(frame_bytes) / 8 + 1, kMaxCached);
  for (std::size_t k = slot_texts_.size(); k < want; ++k) {
    slot_texts_.push_back(asm_::Piece::of(slot(-8 * static_cast<int64_t>(k))));
  }
  slot_text_data_ = slot_texts_.data();
  slot_text_count_ = slot_texts_.size();
}

const asm_::Piece& Codegen::uncached_slot_text(int64_t off) {
  scratch_piece_ = asm_::Piece::of(slot(off));
  return scratch_piece_;
}

void Codegen::emit_prologue() {
  output.inst1_pieces("pushq", "%rbp");
  output.inst2_pieces("movq", "%rsp", "%rbp");
  if (frame_size > 0) output.inst2_pieces("subq", imm(frame_size), "%rsp");
}

void Codegen::store_parameter(const model::ArgPlace& p, int64_t dst) {
  // Where the argument arrives: a register, or its 8-byte stack word above
  // the return address and the pushed %rbp.
  const asm_::Piece* reg = p.reg < 0 ? nullptr : p.float_reg ? &kXmmArgRegs[p.reg] : &kIntArgRegs[p.reg];
  int64_t stack_word = 16 + p.stack;
  if (p.single) {
    // A float parameter arrives in single precision (from an xmm register
    // or the low half of its stack word) and its slot holds a 4-byte float.
    if (!reg) {
      output.inst2_pieces("movl", slot_text(stack_word), "%eax");
      output.inst2_pieces("movl", "%eax", slot_text(dst));
    } else {
      output.inst2_pieces("movss", *reg, slot_text(dst));
    }
  } else if (reg) {
    static constexpr asm_::Piece kMovsd = "movsd", kMovq = "movq";
    output.inst2_pieces(p.is_float ? kMovsd : kMovq, *reg, slot_text(dst));
  } else {
    output.inst2_pieces("movq", slot_text(stack_word), "%rax");
    output.inst2_pieces("movq", "%rax", slot_text(dst));
  }
}

void Codegen::return_float(const Operand& value, bool single) {
  load_float_operand(value, kXmm0);
  // A float result leaves in single precision.
  if (single) output.inst2_pieces("cvtsd2ss", "%xmm0", "%xmm0");
}

void Codegen::return_truncated(const Operand& value) {
  load_float_operand(value, kXmm0);
  output.inst2_pieces("cvttsd2siq", "%xmm0", "%rax");
}

void Codegen::emit_epilogue() {
  output.inst2_pieces("movq", "%rbp", "%rsp");
  output.inst1_pieces("popq", "%rbp");
  output.inst_pieces("ret");
}

// Every jump is written with "{disp32}": vorn's assembler always gives
// jumps a 32-bit field, and GNU as would otherwise shorten those it can.
void Codegen::jump(std::string_view label) { output.inst1_joined("{disp32} jmp", label_prefix_, label); }

void Codegen::branch_on_float(const Operand& cond, std::string_view then_label, std::string_view else_label) {
  // Zero is "equal to 0.0 and ordered"; anything else, NaN included, takes
  // the then branch.
  load_float_operand(cond, kXmm0);
  output.inst2_pieces("xorpd", "%xmm1", "%xmm1");
  output.inst2_pieces("ucomisd", "%xmm1", "%xmm0");
  output.inst1_pieces("sete", "%al");
  output.inst1_pieces("setnp", "%cl");
  output.inst2_pieces("movzbq", "%al", "%rax");
  output.inst2_pieces("movzbq", "%cl", "%rcx");
  output.inst2_pieces("testq", "%rcx", "%rax");
  output.inst1_joined("{disp32} je", label_prefix_, then_label);
  jump(else_label);
}

void Codegen::branch_on_int(const Operand& cond, uint64_t size, std::string_view then_label,
                            std::string_view else_label) {
  load_operand_to_reg(cond);
  if (size == 1) {
    output.inst2_pieces("testb", "%al", "%al");
  } else if (size == 2) {
    output.inst2_pieces("movzwl", "%ax", "%eax");
    output.inst2_pieces("testl", "%eax", "%eax");
  } else if (size == 4) {
    output.inst2_pieces("testl", "%eax", "%eax");
  } else {
    output.inst2_pieces("testq", "%rax", "%rax");
  }
  output.inst1_joined("{disp32} jne", label_prefix_, then_label);
  jump(else_label);
}

void Codegen::load_constant(const Constant& c, const asm_::Piece& reg) {
  if (auto* i = c.as<Constant::Int>()) output.inst2_pieces("movq", imm(i->value), reg);
  // The null pointer is a zero like any other; leaving the register as it
  // was would hand on whatever it held.
  else if (c.is<Constant::Null>()) output.inst2_pieces("movq", "$0", reg);
}

void Codegen::load_address_entry(const ValueEntry& e, const asm_::Piece& reg) {
  if (e.kind == ValueEntry::String) {
    output.inst2("leaq", scratch_text_.clear().add(".LC").add(uint64_t{e.string_id}).add("(%rip)"), reg.view());
  } else {
    output.inst2_pieces("leaq", slot_text(e.offset), reg);
  }
}

void Codegen::load_operand_to_reg(const Operand& op) {
  if (auto* c = op.as<Constant>()) {
    if (auto* i = c->as<Constant::Int>()) {
      output.inst2_pieces("movq", imm(i->value), "%rax");
    } else if (c->is<Constant::Null>()) {
      output.inst2_pieces("xorq", "%rax", "%rax");
    }
    return;
  }
  const ValueEntry* e = find_used(op.as_value()->id);
  if (!e) return;
  load_entry(e, kRax);
}

void Codegen::load_float_operand(const Operand& op, const asm_::Piece& xmm) {
  if (auto* c = op.as<Constant>()) {
    if (auto* i = c->as<Constant::Int>()) {
      output.inst2_pieces("movq", imm(i->value), kRax);
      output.inst2_pieces("cvtsi2sdq", "%rax", xmm);
    } else if (auto* f = c->as<Constant::Float>()) {
      std::size_t idx = float_pool.add(f->value);
      output.inst2("movsd", asm_::ShortText().add(".LCf_").add(uint64_t{idx}).add("(%rip)"), xmm.view());
    }
    return;
  }
  const ValueEntry* e = values.find(op.as_value()->id);
  if (!e) return;
  if (!e->type.is_float()) {
    // An integer value where a double is needed: converted by value, like
    // an integer constant.
    load_entry(e, kRax);
    uint64_t size = e->type.is_pointer() ? 8 : e->type.size();
    if (size == 1) output.inst2_pieces("movsbq", "%al", "%rax");
    else if (size == 2) output.inst2_pieces("movswq", "%ax", "%rax");
    else if (size == 4) output.inst2_pieces("movslq", "%eax", "%rax");
    output.inst2_pieces("cvtsi2sdq", "%rax", xmm);
    return;
  }
  output.inst2_pieces("movsd", slot_text(e->offset), xmm);
}

void Codegen::load_other_int_operand(const Operand& op, const asm_::Piece& reg) {
  if (is_float_operand(op)) {
    load_float_operand(op, kXmm0);
    output.inst2_pieces("cvttsd2siq", "%xmm0", reg);
    return;
  }
  load_operand_safe(op, reg);
}

std::string Codegen::typed_inst(std::string_view base, uint64_t size) {
  return std::string(base) + (size == 4 ? "l" : "q");
}

}  // namespace codegen::x86_64
