#include "codegen/riscv64/codegen.h"

#include <limits>

#include "codegen/model.h"

namespace codegen::riscv64 {

namespace ir = ::ir::ir;

using ir::Constant;
using ir::IrType;
using ir::Module;
using ir::Operand;

namespace {

bool fits12(int64_t v) { return v >= -2048 && v <= 2047; }

}  // namespace

common::Res<std::string> generate(const Module& module) { return model::generate_text<RiscvCodegen>(module); }

asm_::ShortText RiscvCodegen::mem(int64_t off, std::string_view base) {
  asm_::ShortText t;
  if (fits12(off)) {
    t.add(off).add("(").add(base).add(")");
    return t;
  }
  output.inst2("li", "t6", asm_::ShortText().add(off));
  output.inst3("add", "t6", base, "t6");
  t.add("0(t6)");
  return t;
}

void RiscvCodegen::emit_addi(std::string_view dst, std::string_view src, int64_t imm) {
  if (fits12(imm)) {
    output.inst3("addi", dst, src, asm_::ShortText().add(imm));
    return;
  }
  output.inst2("li", "t6", asm_::ShortText().add(imm));
  output.inst3("add", dst, src, "t6");
}

void RiscvCodegen::emit_prologue() {
  emit_addi("sp", "sp", -total);
  output.inst2("sd", "ra", mem(total - 8, "sp"));
  output.inst2("sd", "s0", mem(total - 16, "sp"));
  emit_addi("s0", "sp", total);
}

void RiscvCodegen::store_parameter(const model::ArgPlace& p, int64_t dst) {
  // Where the argument arrives: a floating register, an integer register
  // (also a floating argument once fa0-fa7 are taken), or the stack.
  if (p.float_reg) {
    output.inst2(p.single ? "fsw" : "fsd", kFloatArgRegs[p.reg], mem(dst, "s0"));
    return;
  }
  // A float parameter's slot holds a 4-byte float: the low half of its
  // register or stack word.
  std::string_view store = p.single ? "sw" : "sd";
  if (p.reg >= 0) {
    output.inst2(store, kIntArgRegs[p.reg], mem(dst, "s0"));
  } else {
    output.inst2(p.single ? "lw" : "ld", "t0", mem(p.stack, "s0"));
    output.inst2(store, "t0", mem(dst, "s0"));
  }
}

void RiscvCodegen::emit_epilogue() {
  output.inst2("ld", "ra", mem(total - 8, "sp"));
  output.inst2("ld", "s0", mem(total - 16, "sp"));
  emit_addi("sp", "sp", total);
  output.inst("ret");
}

void RiscvCodegen::jump(std::string_view label) {
  if (!far_jumps_) {
    output.inst1_joined("j", label_prefix_, label);
    return;
  }
  // auipc t0 and jr t0 with a relocation the linker settles; GNU as
  // encodes the same words. t0 holds nothing at the end of a block.
  jump_target_.assign(label_prefix_);
  jump_target_ += label;
  output.inst2("jump", jump_target_, "t0");
}

void RiscvCodegen::return_float(const Operand& value, bool single) {
  load_float_operand(value, "fa0");
  // A float result leaves in single precision.
  if (single) output.inst2("fcvt.s.d", "fa0", "fa0");
}

void RiscvCodegen::return_truncated(const Operand& value) {
  load_float_operand(value, "ft0");
  float_to_int("a0");
}

void RiscvCodegen::return_int(const Operand& value, const IrType& type) {
  load_operand(value, "a0");
  // An int result is sign-extended to 64 bits, as callers may assume.
  std::optional<int64_t> k = value.as_int();
  if (type.is<IrType::I32>() && (!k || *k != static_cast<int32_t>(*k))) output.inst2("sext.w", "a0", "a0");
}

void RiscvCodegen::branch_on_float(const Operand& cond, std::string_view then_label, std::string_view else_label) {
  asm_::ShortText skip = skip_label();
  // Zero is "equal to 0.0"; anything else, NaN included, is true.
  load_float_operand(cond, "ft0");
  output.inst2("fcvt.d.l", "ft1", "zero");
  output.inst3("feq.d", "t0", "ft0", "ft1");
  output.inst2("bnez", "t0", skip);
  jump_either(skip, then_label, else_label);
}

void RiscvCodegen::branch_on_int(const Operand& cond, uint64_t size, std::string_view then_label,
                                 std::string_view else_label) {
  asm_::ShortText skip = skip_label();
  load_operand(cond, "t0");
  if (size == 1) output.inst3("andi", "t0", "t0", "0xff");
  else if (size == 2) output.inst3("slli", "t0", "t0", "48");
  else if (size == 4) output.inst2("sext.w", "t0", "t0");
  output.inst2("beqz", "t0", skip);
  jump_either(skip, then_label, else_label);
}

asm_::ShortText RiscvCodegen::skip_label() {
  asm_::ShortText skip;
  skip.add(".L.sk").add(skip_labels_++);
  return skip;
}

void RiscvCodegen::jump_either(std::string_view skip, std::string_view then_label, std::string_view else_label) {
  // The condition picks one of two jumps; the conditional branch only hops
  // over the first, so its own reach never matters.
  jump(then_label);
  output.label(skip);
  jump(else_label);
}

void RiscvCodegen::load_operand(const Operand& op, std::string_view reg) {
  if (const auto* c = op.as<Constant>()) {
    if (auto* i = c->as<Constant::Int>()) output.inst2("li", reg, asm_::ShortText().add(i->value));
    else if (c->is<Constant::Null>()) output.inst2("li", reg, "0");
    return;
  }
  const ValueEntry* e = find_used(op.as_value()->id);
  if (!e) return;
  switch (e->kind) {
    case ValueEntry::Alloca: emit_addi(reg, "s0", e->offset); return;
    case ValueEntry::String: output.inst2("la", reg, asm_::ShortText().add(".LC").add(uint64_t{e->string_id})); return;
    case ValueEntry::Slot: output.inst2("ld", reg, mem(e->offset, "s0")); return;
  }
}

void RiscvCodegen::load_int(const Operand& op, std::string_view reg) {
  if (is_float_operand(op)) {
    load_float_operand(op, "ft0");
    float_to_int(reg);
    return;
  }
  load_operand(op, reg);
}

void RiscvCodegen::load_float_operand(const Operand& op, std::string_view freg) {
  if (const auto* c = op.as<Constant>()) {
    if (auto* i = c->as<Constant::Int>()) {
      output.inst2("li", "t0", asm_::ShortText().add(i->value));
      output.inst2("fcvt.d.l", freg, "t0");
    } else if (auto* f = c->as<Constant::Float>()) {
      // Through t6, so that an integer operand already in t0 survives.
      std::size_t idx = float_pool.add(f->value);
      output.inst2("la", "t6", asm_::ShortText().add(".LCf_").add(uint64_t{idx}));
      output.inst2("fld", freg, "0(t6)");
    } else if (c->is<Constant::Null>()) {
      output.inst2("fcvt.d.l", freg, "zero");
    }
    return;
  }
  const ValueEntry* e = find_used(op.as_value()->id);
  if (!e) return;
  if (!e->type.is_float()) {
    // An integer value where a double is needed: converted by value.
    load_operand(op, "t0");
    extend("t0", e->type.is_pointer() ? 8 : e->type.size(), false);
    output.inst2("fcvt.d.l", freg, "t0");
    return;
  }
  output.inst2("fld", freg, mem(e->offset, "s0"));
}

void RiscvCodegen::float_to_int(std::string_view reg) {
  output.inst3("fcvt.l.d", reg, "ft0", "rtz");
  // Only an overflow saturates to the highest value: no double below 2^63
  // truncates to it. One more turns it into the lowest.
  output.inst3("addi", "t6", reg, "1");
  output.inst3("slt", "t6", "t6", reg);
  output.inst3("add", reg, reg, "t6");
}

void RiscvCodegen::extend(std::string_view reg, uint64_t bytes, bool zero) {
  switch (bytes) {
    case 1:
      if (zero) {
        output.inst3("andi", reg, reg, "0xff");
      } else {
        output.inst3("slli", reg, reg, "56");
        output.inst3("srai", reg, reg, "56");
      }
      break;
    case 2:
      output.inst3("slli", reg, reg, "48");
      output.inst3(zero ? "srli" : "srai", reg, reg, "48");
      break;
    case 3:
    case 4:
      if (zero) {
        output.inst3("slli", reg, reg, "32");
        output.inst3("srli", reg, reg, "32");
      } else {
        output.inst2("sext.w", reg, reg);
      }
      break;
    default:
      break;
  }
}

}  // namespace codegen::riscv64
