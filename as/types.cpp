/*
 * Renders registers and operands as the fixed text that encoder messages quote, each operand's
 * text being put together from the text of its registers and displacement.
 */
#include "as/types.h"

namespace as::types {

const char* register_debug_name(Register r) {
  // Indexed by register code, so the order must follow the Register enum: code 16 gives "Xmm0" and
  // code 32 gives "Rip".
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

// Only the field that belongs to `kind` is read. An absent part of a memory operand prints as
// None: -8(%rbp) ends its text with "index: None, scale: 1 })" when the scale is left at its
// default.
std::string to_debug(const Operand& op) {
  switch (op.kind) {
    case Operand::Kind::Register: return "Register(" + to_debug(op.reg) + ")";
    case Operand::Kind::Immediate: return "Immediate(" + std::to_string(op.imm) + ")";
    case Operand::Kind::Label: return "Label(\"" + op.label + "\")";
    case Operand::Kind::Memory: {
      const MemOperand& m = op.mem;
      std::string disp = "None";
      if (m.disp) {
        disp = m.disp->kind == Displacement::Kind::Literal
                   ? "Some(Literal(" + std::to_string(m.disp->value) + "))"
                   : "Some(Symbol(\"" + m.disp->symbol + "\"))";
      }
      return "Memory(MemOperand { disp: " + disp + ", base: " + opt_reg(m.base) + ", index: " + opt_reg(m.index) +
             ", scale: " + std::to_string(m.scale) + " })";
    }
  }
  return "";
}

}  // namespace as::types
