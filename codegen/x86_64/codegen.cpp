#include "codegen/x86_64/codegen.h"

#include <algorithm>

#include "codegen/model.h"

namespace codegen::x86_64 {

namespace ir = ::ir::ir;

using ir::Constant;
using ir::Function;
using ir::IrType;
using ir::Module;
using ir::Operand;
using ir::Terminator;

common::Res<std::string> generate(const Module& module) {
  Codegen cg = Codegen::create();
  auto r = cg.generate(module);
  if (!r) return common::err(std::move(r).error());
  return cg.output.take();
}

common::Error Codegen::error(const std::string& what) const {
  return common::Error::codegen(what + " in function '" + current_function + "'");
}

common::Error Codegen::missing_value_error() const {
  return error("value %" + std::to_string(*missing_value) + " not found");
}

common::Res<common::Unit> Codegen::generate(const Module& module) { return model::generate_module(*this, module); }

void Codegen::generate_prelude(const Module& module) { model::emit_prelude(output, module, kData); }

void Codegen::generate_module_end() { model::emit_module_end(output, float_pool.constants, kData); }

common::Res<common::Unit> Codegen::calculate_stack_size(const Function& fn) {
  std::size_t limit = ::ir::value_map::dense_value_limit(fn);
  locations.reset(limit);
  value_info.reset(limit);
  value_types.reset(limit);
  model::FrameLayout layout =
      model::walk_frame(fn, [&](const ir::Instruction& inst, int64_t, int64_t after, bool is_alloca) {
        uint64_t id = inst.result->id;
        int64_t off = -after;
        locations.insert_or_assign(id, Location{off});
        value_info.insert_or_assign(id, is_alloca ? ValueInfo{ValueInfo::AllocaSlot{off}}
                                                  : ValueInfo{ValueInfo::StackSlot{off}});
        value_types.insert_or_assign(id, model::recorded_type_view(inst.kind));
      });
  if (layout.too_large) return common::err(common::Error::codegen("stack frame too large in function '" + fn.name + "'"));
  frame_size = layout.frame_size;
  prepare_slot_texts(frame_size);
  return common::Unit{};
}

void Codegen::prepare_slot_texts(int64_t frame_bytes) {
  // Beyond this many slots a frame's deeper offsets are formatted per use,
  // so that one huge frame costs no huge table.
  constexpr std::size_t kMaxCached = std::size_t{1} << 16;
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

common::Res<common::Unit> Codegen::generate_function(const Function& fn) {
  locations.reset(0);
  value_info.reset(0);
  value_types.reset(0);
  frame_size = 0;
  missing_value.reset();
  current_function = fn.name;
  label_prefix_ = model::block_label(fn.name, {});

  if (auto what = model::unsupported_signature(fn)) return common::err(error(*what));
  output.global_label(fn.name);
  output.inst1_pieces("pushq", "%rbp");
  output.inst2_pieces("movq", "%rsp", "%rbp");
  if (fn.blocks.empty()) {
    output.newline();
    return common::Unit{};
  }
  auto frame = calculate_stack_size(fn);
  if (!frame) return frame;
  if (frame_size > 0) output.inst2_pieces("subq", imm(frame_size), "%rsp");
  store_parameters(fn);

  for (std::size_t b = 0; b < fn.blocks.size(); ++b) {
    const auto& block = fn.blocks[b];
    if (b != 0) output.label_joined(label_prefix_, block.label);
    for (const auto& inst : block.instructions) {
      auto r = generate_instruction(inst);
      if (!r) return r;
      if (missing_value) return common::err(missing_value_error());
    }
    if (block.terminator) generate_terminator(*block.terminator, fn.return_type);
    if (missing_value) return common::err(missing_value_error());
  }
  output.newline();
  return common::Unit{};
}

void Codegen::store_parameters(const Function& fn) {
  auto bound = model::bind_parameters(fn);
  std::size_t ints = 0, floats = 0, stacked = 0;
  for (std::size_t i = 0; i < fn.params.size(); ++i) {
    const IrType& ty = fn.params[i].second;
    bool is_float = model::is_float_type(ty);
    bool single = ty.is<IrType::F32>();
    // Where the argument arrives: a register, or its 8-byte stack word.
    const asm_::Piece* reg = nullptr;
    int64_t stack_word = 0;
    if (is_float && floats < 8) {
      reg = &kXmmArgRegs[floats++];
    } else if (!is_float && ints < 6) {
      reg = &kIntArgRegs[ints++];
    } else {
      stack_word = 16 + 8 * static_cast<int64_t>(stacked++);
    }
    if (!bound[i]) continue;
    const Location* loc = locations.find(bound[i]->id);
    if (!loc) continue;
    int64_t dst = loc->offset;
    if (single) {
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
      output.inst2_pieces(is_float ? kMovsd : kMovq, *reg, slot_text(dst));
    } else {
      output.inst2_pieces("movq", slot_text(stack_word), "%rax");
      output.inst2_pieces("movq", "%rax", slot_text(dst));
    }
  }
}

void Codegen::generate_terminator(const Terminator& term, const IrType& return_type) {
  auto epilogue = [&] {
    output.inst2_pieces("movq", "%rbp", "%rsp");
    output.inst1_pieces("popq", "%rbp");
    output.inst_pieces("ret");
  };
  if (auto* r = term.as<Terminator::Ret>()) {
    if (r->value) {
      if (return_type.is_float()) {
        load_float_operand(*r->value, kXmm0);
        // A float result leaves in single precision.
        if (return_type.is<IrType::F32>()) output.inst2_pieces("cvtsd2ss", "%xmm0", "%xmm0");
      } else if (is_float_operand(*r->value)) {
        load_float_operand(*r->value, kXmm0);
        output.inst2_pieces("cvttsd2siq", "%xmm0", "%rax");
      } else {
        load_operand_to_reg(*r->value);
      }
    }
    epilogue();
  } else if (auto* br = term.as<Terminator::Br>()) {
    // Every jump is written with "{disp32}": vorn's assembler always gives
    // jumps a 32-bit field, and GNU as would otherwise shorten those it can.
    output.inst1_joined("{disp32} jmp", label_prefix_, br->target);
  } else if (auto* cb = term.as<Terminator::CondBr>()) {
    if (is_float_operand(cb->cond)) {
      // Zero is "equal to 0.0 and ordered"; anything else, NaN included,
      // takes the then branch.
      load_float_operand(cb->cond, kXmm0);
      output.inst2_pieces("xorpd", "%xmm1", "%xmm1");
      output.inst2_pieces("ucomisd", "%xmm1", "%xmm0");
      output.inst1_pieces("sete", "%al");
      output.inst1_pieces("setnp", "%cl");
      output.inst2_pieces("movzbq", "%al", "%rax");
      output.inst2_pieces("movzbq", "%cl", "%rcx");
      output.inst2_pieces("testq", "%rcx", "%rax");
      output.inst1_joined("{disp32} je", label_prefix_, cb->then_label);
    } else {
      load_operand_to_reg(cb->cond);
      // Only the condition's own bytes are its value.
      const model::ValueType* t = type_of(cb->cond);
      uint64_t size = t && !t->is_pointer() ? t->size() : 8;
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
      output.inst1_joined("{disp32} jne", label_prefix_, cb->then_label);
    }
    output.inst1_joined("{disp32} jmp", label_prefix_, cb->else_label);
  } else {
    output.inst_pieces("ud2");
  }
}

void Codegen::load_constant(const Constant& c, const asm_::Piece& reg) {
  if (auto* i = c.as<Constant::Int>()) output.inst2_pieces("movq", imm(i->value), reg);
  // The null pointer is a zero like any other; leaving the register as it
  // was would hand on whatever it held.
  else if (c.is<Constant::Null>()) output.inst2_pieces("movq", "$0", reg);
}

void Codegen::load_other_operand(const Operand& op, const asm_::Piece& reg) {
  const auto* value = op.as_value();
  if (!value) {
    load_constant(*op.as<Constant>(), reg);
    return;
  }
  uint64_t id = value->id;
  const ValueInfo* info = value_info.find(id);
  if (info) {
    if (auto* a = std::get_if<ValueInfo::AllocaSlot>(&info->v)) {
      output.inst2_pieces("leaq", slot_text(a->offset), reg);
      return;
    }
    if (auto* s = std::get_if<ValueInfo::StringAddress>(&info->v)) {
      output.inst2("leaq", scratch_text_.clear().add(".LC").add(s->id).add("(%rip)"), reg.view());
      return;
    }
  }
  if (const Location* loc = locations.find(id)) {
    output.inst2_pieces("movq", slot_text(loc->offset), reg);
    return;
  }
  if (!info) return;
  if (auto* s = std::get_if<ValueInfo::StackSlot>(&info->v)) {
    output.inst2_pieces("movq", slot_text(s->offset), reg);
  } else if (auto* k = std::get_if<ValueInfo::KnownConstant>(&info->v)) {
    output.inst2_pieces("movq", imm(k->value), reg);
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
  uint64_t id = op.as_value()->id;
  const ValueInfo* info = value_info.find(id);
  bool materialised = info && (std::holds_alternative<ValueInfo::StringAddress>(info->v) ||
                               std::holds_alternative<ValueInfo::AllocaSlot>(info->v));
  if (!materialised && !locations.contains(id)) {
    if (!missing_value) missing_value = id;
    return;
  }
  // `load_operand_safe` with the entry already found.
  if (const auto* slot = info ? std::get_if<ValueInfo::StackSlot>(&info->v) : nullptr) {
    output.inst2_pieces("movq", slot_text(slot->offset), kRax);
    return;
  }
  load_other_operand(op, kRax);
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
  uint64_t id = op.as_value()->id;
  const model::ValueType* t = type_of(op);
  if (t && !t->is_float()) {
    // An integer value where a double is needed: converted by value, like
    // an integer constant.
    if (!locations.contains(id)) return;
    load_operand_safe(op, kRax);
    uint64_t size = t->is_pointer() ? 8 : t->size();
    if (size == 1) output.inst2_pieces("movsbq", "%al", "%rax");
    else if (size == 2) output.inst2_pieces("movswq", "%ax", "%rax");
    else if (size == 4) output.inst2_pieces("movslq", "%eax", "%rax");
    output.inst2_pieces("cvtsi2sdq", "%rax", xmm);
    return;
  }
  const Location* loc = locations.find(id);
  if (!loc) return;
  output.inst2_pieces("movsd", slot_text(loc->offset), xmm);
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
