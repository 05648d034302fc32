#include "codegen/aarch64/codegen.h"

#include <algorithm>
#include <limits>

#include "as/aarch64/encoder.h"
#include "codegen/model.h"

namespace codegen::aarch64 {

namespace ir = ::ir::ir;

using ir::Constant;
using ir::Module;
using ir::Operand;
using asm_::Piece;

common::Res<std::string> generate(const Module& module) { return model::generate_text<Aarch64Codegen>(module); }

void Aarch64Codegen::prepare_slot_texts(int64_t frame_bytes) {
  // Offsets that a scaled 8-byte access reaches, formatted once each; all
  // functions number their slots from the same base.
  constexpr int64_t kMaxCached = 4096;
  std::size_t want = static_cast<std::size_t>(std::min(frame_bytes / 8 + 1, kMaxCached));
  asm_::ShortText t;
  for (std::size_t k = sp_slot_texts_.size(); k < want; ++k) {
    sp_slot_texts_.push_back(Piece::of(t.clear().add("[sp, #").add(static_cast<int64_t>(8 * k)).add("]")));
  }
}

void Aarch64Codegen::emit_prologue() {
  sp_bias = 0;
  emit_sub_sp(total);
  access("str", kX[X30], SP, total - 8, 8);
  access("str", kX[X29], SP, total - 16, 8);
  emit_add_imm(X29, total);
}

void Aarch64Codegen::store_parameter(const model::ArgPlace& p, int64_t dst) {
  // Where the argument arrives: x0-x7 or d0-d7 by number, or its 8-byte
  // stack word above x29.
  const int reg = p.reg;
  if (p.single) {
    // A float arrives in single precision (an s register or the low half
    // of its stack word); its slot holds the 4-byte float.
    if (reg < 0) {
      access("ldr", kW[X9], X29, p.stack, 4);
      access("str", kW[X9], SP, dst, 4);
    } else {
      access("str", kS[reg], SP, dst, 4);
    }
  } else if (reg >= 0) {
    access("str", p.is_float ? kD[reg] : kX[reg], SP, dst, 8);
  } else {
    access("ldr", kX[X9], X29, p.stack, 8);
    access("str", kX[X9], SP, dst, 8);
  }
}

void Aarch64Codegen::branch_if(Reg reg, bool wide, std::string_view then_label, std::string_view else_label) {
  const Piece& r = wide ? kX[reg] : kW[reg];
  if (!far_branches_) {
    label_text_.assign(label_prefix_);
    label_text_ += then_label;
    output.inst2_pieces("cbnz", r, std::string_view(label_text_));
    jump(else_label);
    return;
  }
  // cbz hops over the "b" to the then block; "b" reaches any distance.
  // Block labels begin with a letter, so the digits after the '.' keep
  // the hop's label apart from every one of them.
  label_text_.assign(".L");
  label_text_ += current_function;
  label_text_ += '.';
  label_text_ += std::to_string(far_label_count_++);
  output.inst2_pieces("cbz", r, std::string_view(label_text_));
  jump(then_label);
  output.label(label_text_);
  jump(else_label);
}

void Aarch64Codegen::return_float(const Operand& value, bool single) {
  load_float_operand(value, D0);
  // A float result leaves in single precision.
  if (single) output.inst2_pieces("fcvt", "s0", "d0");
}

void Aarch64Codegen::return_truncated(const Operand& value) {
  load_float_operand(value, D16);
  double_to_int(X0);
}

void Aarch64Codegen::emit_epilogue() {
  access("ldr", kX[X30], SP, total - 8, 8);
  access("ldr", kX[X29], SP, total - 16, 8);
  emit_add_sp(total);
  output.inst_pieces("ret");
}

void Aarch64Codegen::jump(std::string_view label) { output.inst1_joined("b", label_prefix_, label); }

void Aarch64Codegen::branch_on_float(const Operand& cond, std::string_view then_label, std::string_view else_label) {
  // Zero is "equal to 0.0 and ordered"; anything else, NaN included, takes
  // the then branch.
  load_float_operand(cond, D16);
  output.inst2_pieces("mov", "x9", "#0");
  output.inst2_pieces("scvtf", "d17", "x9");
  output.inst2_pieces("fcmp", "d16", "d17");
  output.inst2_pieces("cset", "x9", "ne");
  branch_if(X9, true, then_label, else_label);
}

void Aarch64Codegen::branch_on_int(const Operand& cond, uint64_t size, std::string_view then_label,
                                   std::string_view else_label) {
  load_operand(cond, X9);
  if (size == 1) output.inst2_pieces("uxtb", "w9", "w9");
  else if (size == 2) output.inst2_pieces("uxth", "w9", "w9");
  branch_if(X9, size != 1 && size != 2 && size != 4, then_label, else_label);
}

void Aarch64Codegen::mov_imm(Reg reg, int64_t v) {
  // GNU as takes "mov" only for a value one instruction moves; a wider one
  // is written as the words the assembler would make of it.
  as::aarch64::encoder::MoveWide parts[4];
  const std::size_t n = as::aarch64::encoder::split_mov_imm(static_cast<uint64_t>(v), true, parts);
  if (n == 0) {
    // GNU as keeps a record of every "mov" with an immediate until the end
    // of the file: in a very long function, one of a 16-bit value is
    // written as the "movz" it is.
    const std::string_view mn = frame_packed && v >= 0 && v <= 0xFFFF ? "movz" : "mov";
    output.inst2_pieces(mn, kX[reg], imm(v));
    return;
  }
  asm_::ShortText shift;
  for (std::size_t k = 0; k < n; ++k) {
    const std::string_view mn = parts[k].keep ? "movk" : "movz";
    if (parts[k].shift == 0) {
      output.inst2_pieces(mn, kX[reg], imm(parts[k].imm));
    } else {
      shift.clear().add("lsl #").add(static_cast<int64_t>(parts[k].shift));
      output.inst_operands(mn, {kX[reg].view(), imm(parts[k].imm), shift.view()});
    }
  }
}

void Aarch64Codegen::move_sp(const Piece& mn, int64_t n) {
  if (n <= 0) return;
  if (n <= 4095) {
    output.inst2_pieces(mn, "sp, sp", imm(n));
  } else {
    mov_imm(X11, n);
    output.inst1_pieces(mn, "sp, sp, x11");
  }
}

void Aarch64Codegen::emit_sub_sp(int64_t n) { move_sp("sub", n); }

void Aarch64Codegen::emit_add_sp(int64_t n) { move_sp("add", n); }

void Aarch64Codegen::emit_add_imm(Reg dst, int64_t v) {
  if (v == 0) {
    output.inst2_pieces("mov", kX[dst], "sp");
    return;
  }
  std::string_view dst_sp = mem_text_.clear().add(kX[dst].view()).add(", sp").view();
  if (v > 0 && v <= 4095) {
    output.inst2_pieces("add", dst_sp, imm(v));
  } else {
    mov_imm(X11, v);
    output.inst2_pieces("add", dst_sp, "x11");
  }
}

std::string_view Aarch64Codegen::mem_text(Reg base, int64_t off) {
  if (base == SP) {
    if (off % 8 == 0) {
      auto k = static_cast<std::size_t>(off / 8);
      if (k < sp_slot_texts_.size()) return sp_slot_texts_[k].view();
    }
    return mem_text_.clear().add("[sp, #").add(off).add("]").view();
  }
  mem_text_.clear().add("[").add(kX[base].view());
  if (off != 0 || base == X29) mem_text_.add(", #").add(off);
  return mem_text_.add("]").view();
}

void Aarch64Codegen::access(const Piece& mn, const Piece& reg, Reg base, int64_t off, uint64_t width) {
  auto w = static_cast<int64_t>(width);
  // GNU as keeps a record of every scaled-offset load and store until the
  // end of the file, some 500 bytes each: in a very long function, whose
  // slots lie near sp, a frame slot within reach of the unscaled form is
  // accessed with it ("ldur", "stur" and kin), which it assembles at once.
  // Every form here is "ldr" or "str" and a suffix; the unscaled one puts
  // a "u" after the first two letters ("ldrsw" -> "ldursw").
  const std::string_view name = mn.view();
  if (frame_packed && base == SP && off >= -256 && off <= 255 && (name.starts_with("ldr") || name.starts_with("str"))) {
    asm_::ShortText unscaled;
    unscaled.add(name.substr(0, 2)).add("u").add(name.substr(2));
    output.inst2_pieces(unscaled.view(), reg, mem_text(base, off));
    return;
  }
  if (off >= 0 && off % w == 0 && off / w <= 4095) {
    output.inst2_pieces(mn, reg, mem_text(base, off));
    return;
  }
  // Beyond the scaled offset: the address in x11.
  mov_imm(X11, off);
  std::string_view add_ops = mem_text_.clear().add("x11, ").add(kX[base].view()).add(", x11").view();
  output.inst1_pieces("add", add_ops);
  output.inst2_pieces(mn, reg, "[x11]");
}

namespace {

// The integer a floating constant converts to, toward zero; values without
// one give the processor's "integer indefinite", as on x86-64.
int64_t truncate_double(double f) {
  if (!(f > -9223372036854775808.0 && f < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(f);
}

}  // namespace

void Aarch64Codegen::load_operand(const Operand& op, Reg reg) {
  if (const auto* v = op.as_value()) {
    const ValueEntry* e = find_used(v->id);
    if (!e) return;
    switch (e->kind) {
      case ValueEntry::Slot:
        access("ldr", kX[reg], SP, e->offset + sp_bias, 8);
        return;
      case ValueEntry::Alloca:
        emit_add_imm(reg, e->offset + sp_bias);
        return;
      case ValueEntry::String: {
        asm_::ShortText sym;
        sym.add(".LC").add(uint64_t{e->string_id});
        output.inst2_pieces("adrp", kX[reg], sym.view());
        output.inst_operands("add", {kX[reg].view(), kX[reg].view(), asm_::ShortText().add(":lo12:").add(sym.view())});
        return;
      }
    }
    return;
  }
  const Constant& c = *op.as<Constant>();
  if (const auto* i = c.as<Constant::Int>()) {
    mov_imm(reg, i->value);
  } else if (const auto* f = c.as<Constant::Float>()) {
    mov_imm(reg, truncate_double(f->value));
  } else if (c.is<Constant::Null>()) {
    mov_imm(reg, 0);
  }
}

void Aarch64Codegen::double_to_int(Reg reg) {
  // fcvtzs saturates and gives 0 for a NaN; the result is made x86-64's,
  // INT64_MIN for both, so that a program prints the same on every target.
  const Piece& r = kX[reg];
  output.inst2_pieces("fcvtzs", r, "d16");
  mov_imm(X11, std::numeric_limits<int64_t>::min());
  output.inst2_pieces("cmn", r, "#1");
  output.inst_operands("csel", {r.view(), "x11", r.view(), "vs"});
  output.inst2_pieces("fcmp", "d16", "d16");
  output.inst_operands("csel", {r.view(), "x11", r.view(), "vs"});
}

void Aarch64Codegen::load_int_operand(const Operand& op, Reg reg) {
  if (const model::ValueType* t = type_of(op); t && t->is_float()) {
    load_float_operand(op, D16, reg);
    double_to_int(reg);
    return;
  }
  load_operand(op, reg);
}

void Aarch64Codegen::load_float_operand(const Operand& op, FReg dreg, Reg scratch) {
  if (const auto* v = op.as_value()) {
    const ValueEntry* e = find_used(v->id);
    if (!e) return;
    if (e->type.is_float()) {
      access("ldr", kD[dreg], SP, e->offset + sp_bias, 8);
      return;
    }
    // An integer value where a double is needed: converted by value.
    load_operand(op, scratch);
    uint64_t size = e->type.is_pointer() ? 8 : e->type.size();
    if (size == 1) output.inst2_pieces("sxtb", kX[scratch], kW[scratch]);
    else if (size == 2) output.inst2_pieces("sxth", kX[scratch], kW[scratch]);
    else if (size == 4) output.inst2_pieces("sxtw", kX[scratch], kW[scratch]);
    output.inst2_pieces("scvtf", kD[dreg], kX[scratch]);
    return;
  }
  const Constant& c = *op.as<Constant>();
  if (const auto* i = c.as<Constant::Int>()) {
    mov_imm(scratch, i->value);
    output.inst2_pieces("scvtf", kD[dreg], kX[scratch]);
  } else if (const auto* f = c.as<Constant::Float>()) {
    std::size_t idx = float_pool.add(f->value);
    asm_::ShortText sym;
    sym.add(".LCf_").add(uint64_t{idx});
    output.inst2_pieces("adrp", kX[scratch], sym.view());
    output.inst_operands("add", {kX[scratch].view(), kX[scratch].view(), asm_::ShortText().add(":lo12:").add(sym.view())});
    output.inst2_pieces("ldr", kD[dreg], mem_text(scratch, 0));
  }
}

const Piece& Aarch64Codegen::typed_load(uint64_t size) {
  static constexpr Piece kForms[] = {"ldrb", "ldrh", "ldrsw", "ldr"};
  return kForms[size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3];
}

const Aarch64Codegen::StoreForm& Aarch64Codegen::typed_store(uint64_t size) {
  static constexpr StoreForm kForms[] = {{"strb", "w9"}, {"strh", "w9"}, {"str", "w9"}, {"str", "x9"}};
  return kForms[size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3];
}

}  // namespace codegen::aarch64
