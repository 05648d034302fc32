#include "codegen/x86_64/codegen.h"

#include "codegen/model.h"

namespace codegen::x86_64 {

using ::ir::ir::Constant;
using ::ir::ir::Function;
using ::ir::ir::IrType;
using ::ir::ir::Module;
using ::ir::ir::Operand;
using ::ir::ir::Terminator;

namespace {

std::string slot(int64_t off) { return std::to_string(off) + "(%rbp)"; }
std::string imm(int64_t v) { return "$" + std::to_string(v); }

constexpr const char* kIntArgRegs[] = {"%rdi", "%rsi", "%rdx", "%rcx", "%r8", "%r9"};
constexpr const char* kXmmArgRegs[] = {"%xmm0", "%xmm1", "%xmm2", "%xmm3", "%xmm4", "%xmm5", "%xmm6", "%xmm7"};

}  // namespace

common::Res<std::string> generate(const Module& module) {
  Codegen cg = Codegen::create();
  auto r = cg.generate(module);
  if (!r) return common::err(std::move(r).error());
  return cg.output.take();
}

common::Error Codegen::error(const std::string& what) const {
  return common::Error::codegen(what + " in function '" + current_function + "'");
}

common::Res<common::Unit> Codegen::generate(const Module& module) {
  model::emit_string_constants(output, module);
  model::emit_globals(output, module, model::kX86_64Data);
  output.directive("text");
  for (const auto& fn : module.functions) {
    if (fn.is_declaration) continue;
    auto r = generate_function(fn);
    if (!r) return r;
  }
  model::emit_float_pool(output, float_constants, model::kX86_64Data);
  return common::Unit{};
}

common::Res<common::Unit> Codegen::calculate_stack_size(const Function& fn) {
  model::FrameLayout layout = model::calculate_stack_size(fn);
  if (layout.too_large) return common::err(common::Error::codegen("stack frame too large in function '" + fn.name + "'"));
  for (auto& s : layout.slots) {
    int64_t off = -s.after;
    locations.insert_or_assign(s.value.id, Location{Location::Stack{off}});
    if (s.is_alloca) {
      value_info.insert_or_assign(s.value.id, ValueInfo{ValueInfo::AllocaSlot{off}});
    } else {
      value_info.insert_or_assign(s.value.id, ValueInfo{ValueInfo::StackSlot{off}});
    }
    value_types[s.value.id] = std::move(s.type);
  }
  frame_size = layout.frame_size;
  return common::Unit{};
}

common::Res<common::Unit> Codegen::generate_function(const Function& fn) {
  locations.clear();
  value_info.clear();
  value_types.clear();
  frame_size = 0;
  current_function = fn.name;

  if (model::is_memory_value(fn.return_type)) {
    return common::err(error("a " + std::to_string(fn.return_type.size()) + "-byte return value is not supported"));
  }
  for (const auto& [name, ty] : fn.params) {
    if (model::is_memory_value(ty)) {
      return common::err(error("the " + std::to_string(ty.size()) + "-byte parameter '" + name + "' is not supported"));
    }
  }
  output.global_label(fn.name);
  output.inst1("pushq", "%rbp");
  output.inst2("movq", "%rsp", "%rbp");
  if (fn.blocks.empty()) {
    output.newline();
    return common::Unit{};
  }
  auto frame = calculate_stack_size(fn);
  if (!frame) return frame;
  if (frame_size > 0) output.inst2("subq", imm(frame_size), "%rsp");
  store_parameters(fn);

  for (std::size_t b = 0; b < fn.blocks.size(); ++b) {
    const auto& block = fn.blocks[b];
    if (b != 0) output.label(model::block_label(fn.name, block.label));
    for (const auto& inst : block.instructions) {
      auto r = generate_instruction(inst);
      if (!r) return r;
    }
    if (block.terminator) generate_terminator(*block.terminator, fn.return_type);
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
    std::string reg;
    std::string stack_word;
    if (is_float && floats < 8) {
      reg = kXmmArgRegs[floats++];
    } else if (!is_float && ints < 6) {
      reg = kIntArgRegs[ints++];
    } else {
      stack_word = slot(16 + 8 * static_cast<int64_t>(stacked++));
    }
    if (!bound[i]) continue;
    auto loc = locations.find(bound[i]->id);
    if (loc == locations.end() || !std::holds_alternative<Location::Stack>(loc->second.v)) continue;
    std::string dst = slot(std::get<Location::Stack>(loc->second.v).offset);
    if (single) {
      // A float parameter arrives in single precision (from an xmm register
      // or the low half of its stack word) and its slot holds a 4-byte float.
      if (reg.empty()) {
        output.inst2("movl", stack_word, "%eax");
        output.inst2("movl", "%eax", dst);
      } else {
        output.inst2("movss", reg, dst);
      }
    } else if (!reg.empty()) {
      output.inst2(is_float ? "movsd" : "movq", reg, dst);
    } else {
      output.inst2("movq", stack_word, "%rax");
      output.inst2("movq", "%rax", dst);
    }
  }
}

void Codegen::generate_terminator(const Terminator& term, const IrType& return_type) {
  auto epilogue = [&] {
    output.inst2("movq", "%rbp", "%rsp");
    output.inst1("popq", "%rbp");
    output.inst("ret");
  };
  if (auto* r = term.as<Terminator::Ret>()) {
    if (r->value) {
      if (model::is_float_type(return_type)) {
        load_float_operand(*r->value, "%xmm0");
        // A float result leaves in single precision.
        if (return_type.is<IrType::F32>()) output.inst2("cvtsd2ss", "%xmm0", "%xmm0");
      } else if (is_float_operand(*r->value)) {
        load_float_operand(*r->value, "%xmm0");
        output.inst2("cvttsd2siq", "%xmm0", "%rax");
      } else {
        load_operand_to_reg(*r->value);
      }
    }
    epilogue();
  } else if (auto* br = term.as<Terminator::Br>()) {
    output.inst1("jmp", model::block_label(current_function, br->target));
  } else if (auto* cb = term.as<Terminator::CondBr>()) {
    std::string then_label = model::block_label(current_function, cb->then_label);
    if (is_float_operand(cb->cond)) {
      // Zero is "equal to 0.0 and ordered"; anything else, NaN included,
      // takes the then branch.
      load_float_operand(cb->cond, "%xmm0");
      output.inst2("xorpd", "%xmm1", "%xmm1");
      output.inst2("ucomisd", "%xmm1", "%xmm0");
      output.inst1("sete", "%al");
      output.inst1("setnp", "%cl");
      output.inst2("movzbq", "%al", "%rax");
      output.inst2("movzbq", "%cl", "%rcx");
      output.inst2("testq", "%rcx", "%rax");
      output.inst1("je", then_label);
    } else {
      load_operand_to_reg(cb->cond);
      // Only the condition's own bytes are its value.
      const IrType* t = type_of(cb->cond);
      uint64_t size = t && !t->is_pointer() ? t->size() : 8;
      if (size == 1) {
        output.inst2("testb", "%al", "%al");
      } else if (size == 2) {
        output.inst2("movzwl", "%ax", "%eax");
        output.inst2("testl", "%eax", "%eax");
      } else if (size == 4) {
        output.inst2("testl", "%eax", "%eax");
      } else {
        output.inst2("testq", "%rax", "%rax");
      }
      output.inst1("jne", then_label);
    }
    output.inst1("jmp", model::block_label(current_function, cb->else_label));
  } else {
    output.inst("ud2");
  }
}

std::size_t Codegen::add_float_constant(double value) { return model::add_float_constant(float_constants, value); }

const IrType* Codegen::type_of(const Operand& op) const {
  const auto* v = op.as_value();
  if (!v) return nullptr;
  auto it = value_types.find(v->id);
  return it == value_types.end() ? nullptr : &it->second;
}

bool Codegen::is_float_operand(const Operand& op) const {
  if (auto* c = op.as<Constant>()) return c->is<Constant::Float>();
  const IrType* t = type_of(op);
  return t && model::is_float_type(*t);
}

void Codegen::load_operand_safe(const Operand& op, std::string_view reg) {
  std::string r(reg);
  if (auto* c = op.as<Constant>()) {
    if (auto* i = c->as<Constant::Int>()) output.inst2("movq", imm(i->value), r);
    // The null pointer is a zero like any other; leaving the register as it
    // was would hand on whatever it held.
    else if (c->is<Constant::Null>()) output.inst2("movq", "$0", r);
    return;
  }
  uint64_t id = op.as_value()->id;
  auto info = value_info.find(id);
  if (info != value_info.end()) {
    if (auto* s = std::get_if<ValueInfo::StringAddress>(&info->second.v)) {
      output.inst2("leaq", ".LC" + std::to_string(s->id) + "(%rip)", r);
      return;
    }
    if (auto* a = std::get_if<ValueInfo::AllocaSlot>(&info->second.v)) {
      output.inst2("leaq", slot(a->offset), r);
      return;
    }
  }
  auto loc = locations.find(id);
  if (loc != locations.end()) {
    if (auto* s = std::get_if<Location::Stack>(&loc->second.v)) {
      output.inst2("movq", slot(s->offset), r);
    } else {
      const auto& name = std::get<Location::InRegister>(loc->second.v).reg;
      if (name != r) output.inst2("movq", name, r);
    }
    return;
  }
  if (info == value_info.end()) return;
  if (auto* s = std::get_if<ValueInfo::StackSlot>(&info->second.v)) {
    output.inst2("movq", slot(s->offset), r);
  } else if (auto* g = std::get_if<ValueInfo::InRegister>(&info->second.v)) {
    if (g->reg != r) output.inst2("movq", g->reg, r);
  } else if (auto* k = std::get_if<ValueInfo::KnownConstant>(&info->second.v)) {
    output.inst2("movq", imm(k->value), r);
  }
}

void Codegen::load_operand_to_reg(const Operand& op) {
  if (auto* c = op.as<Constant>()) {
    if (auto* i = c->as<Constant::Int>()) {
      output.inst2("movq", imm(i->value), "%rax");
    } else if (c->is<Constant::Null>()) {
      output.inst2("xorq", "%rax", "%rax");
    }
    return;
  }
  uint64_t id = op.as_value()->id;
  auto info = value_info.find(id);
  bool materialised = info != value_info.end() && (std::holds_alternative<ValueInfo::StringAddress>(info->second.v) ||
                                                   std::holds_alternative<ValueInfo::AllocaSlot>(info->second.v));
  if (!materialised && locations.find(id) == locations.end()) {
    output.comment("Warning: Value %" + std::to_string(id) + " not found");
    return;
  }
  load_operand_safe(op, "%rax");
}

void Codegen::load_float_operand(const Operand& op, std::string_view xmm) {
  std::string x(xmm);
  if (auto* c = op.as<Constant>()) {
    if (auto* i = c->as<Constant::Int>()) {
      output.inst2("movq", imm(i->value), "%rax");
      output.inst2("cvtsi2sdq", "%rax", x);
    } else if (auto* f = c->as<Constant::Float>()) {
      std::size_t idx = add_float_constant(f->value);
      output.inst2("movsd", ".LCf_" + std::to_string(idx) + "(%rip)", x);
    }
    return;
  }
  uint64_t id = op.as_value()->id;
  const IrType* t = type_of(op);
  if (t && !model::is_float_type(*t)) {
    // An integer value where a double is needed: converted by value, like
    // an integer constant.
    auto loc = locations.find(id);
    if (loc == locations.end()) return;
    load_operand_safe(op, "%rax");
    uint64_t size = t->is_pointer() ? 8 : t->size();
    if (size == 1) output.inst2("movsbq", "%al", "%rax");
    else if (size == 2) output.inst2("movswq", "%ax", "%rax");
    else if (size == 4) output.inst2("movslq", "%eax", "%rax");
    output.inst2("cvtsi2sdq", "%rax", x);
    return;
  }
  auto loc = locations.find(id);
  if (loc == locations.end()) return;
  if (auto* s = std::get_if<Location::Stack>(&loc->second.v)) output.inst2("movsd", slot(s->offset), x);
}

void Codegen::load_int_operand(const Operand& op, std::string_view reg) {
  if (is_float_operand(op)) {
    load_float_operand(op, "%xmm0");
    output.inst2("cvttsd2siq", "%xmm0", std::string(reg));
    return;
  }
  load_operand_safe(op, reg);
}

std::string Codegen::typed_inst(std::string_view base, uint64_t size) {
  return std::string(base) + (size == 4 ? "l" : "q");
}

std::pair<const char*, const char*> Codegen::typed_mov_load(uint64_t size) {
  switch (size) {
    case 1: return {"movzbl", "%eax"};
    case 2: return {"movzwl", "%eax"};
    case 4: return {"movslq", "%rax"};
    default: return {"movq", "%rax"};
  }
}

std::pair<const char*, const char*> Codegen::typed_mov_store(uint64_t size) {
  switch (size) {
    case 1: return {"movb", "%al"};
    case 2: return {"movw", "%ax"};
    case 4: return {"movl", "%eax"};
    default: return {"movq", "%rax"};
  }
}

}  // namespace codegen::x86_64
