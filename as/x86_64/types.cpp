/*
 * Renders registers and operands as debug text, and converts operands between the form that owns
 * its names and the form that views them elsewhere. Both conversions share one template, so they
 * carry the same fields across. Operand text is written for the view form alone; an owned operand
 * is first turned into views of its own strings.
 */
#include "as/x86_64/types.h"

namespace as::x86_64::types {

const char* register_debug_name(Register r) {
  // Indexed by register code, so the order must follow the enum: code 16 gives "Xmm0" and code 32,
  // the last entry, "Rip".
  static const char* const names[] = {
      "Rax",   "Rcx",   "Rdx",   "Rbx",   "Rsp",   "Rbp",   "Rsi",   "Rdi",   "R8",    "R9",   "R10",
      "R11",   "R12",   "R13",   "R14",   "R15",   "Xmm0",  "Xmm1",  "Xmm2",  "Xmm3",  "Xmm4", "Xmm5",
      "Xmm6",  "Xmm7",  "Xmm8",  "Xmm9",  "Xmm10", "Xmm11", "Xmm12", "Xmm13", "Xmm14", "Xmm15", "Rip",
  };
  return names[code(r)];
}

static const char* size_name(RegSize s) {
  switch (s) {
    case RegSize::B8: return "B8";
    case RegSize::B16: return "B16";
    case RegSize::B32: return "B32";
    case RegSize::B64: return "B64";
  }
  return "B64";
}

std::string to_debug(const SizedReg& r) {
  return std::string("SizedReg { reg: ") + register_debug_name(r.reg) + ", size: " + size_name(r.size) + " }";
}

static std::string opt_reg(const std::optional<SizedReg>& r) {
  return r ? "Some(" + to_debug(*r) + ")" : "None";
}

std::string to_debug(const OperandView& op) {
  switch (op.kind) {
    case OperandView::Kind::Register: return "Register(" + to_debug(op.reg) + ")";
    case OperandView::Kind::Immediate: return "Immediate(" + std::to_string(op.imm) + ")";
    case OperandView::Kind::Label: return "Label(\"" + std::string(op.label) + "\")";
    case OperandView::Kind::Memory: {
      const MemOperandView& m = op.mem;
      std::string disp = "None";
      if (m.disp) {
        disp = m.disp->kind == DisplacementView::Kind::Literal
                   ? "Some(Literal(" + std::to_string(m.disp->value) + "))"
                   : "Some(Symbol(\"" + std::string(m.disp->symbol) + "\"))";
      }
      // Displacement 8, base Rbp and no index give "disp: Some(Literal(8)), base: Some(SizedReg {
      // reg: Rbp, size: B64 }), index: None, scale: 1".
      return "Memory(MemOperand { disp: " + disp + ", base: " + opt_reg(m.base) + ", index: " + opt_reg(m.index) +
             ", scale: " + std::to_string(m.scale) + " })";
    }
  }
  return "";
}

std::string to_debug(const Operand& op) { return to_debug(view_of(op)); }

namespace {

template <typename To, typename From>
BasicOperand<To> convert(const BasicOperand<From>& op) {
  BasicOperand<To> r;
  // Each instantiation has its own Kind type, hence the cast; the numbers agree because both come
  // from the same template.
  r.kind = static_cast<typename BasicOperand<To>::Kind>(op.kind);
  r.reg = op.reg;
  r.imm = op.imm;
  if (op.mem.disp) {
    BasicDisplacement<To> d;
    d.kind = static_cast<typename BasicDisplacement<To>::Kind>(op.mem.disp->kind);
    d.value = op.mem.disp->value;
    d.symbol = To(op.mem.disp->symbol);
    r.mem.disp = std::move(d);
  }
  r.mem.base = op.mem.base;
  r.mem.index = op.mem.index;
  r.mem.scale = op.mem.scale;
  // Building a std::string copies the characters, while building a std::string_view only points at
  // the source's.
  r.label = To(op.label);
  return r;
}

}  // namespace

OperandView view_of(const Operand& op) { return convert<std::string_view>(op); }
Operand owned(const OperandView& op) { return convert<std::string>(op); }


}  // namespace as::x86_64::types
