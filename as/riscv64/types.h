// RISC-V 64 assembly lines and operands as the parser reads them. Names are
// views into the assembly text, which outlives one assembler run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "as/directive.h"

namespace as::riscv64::types {

// Register and rounding-mode values are their field values: 0-31 for the
// rd/rs fields, the 3-bit rm field for a rounding mode.
using IntReg = uint8_t;
using FpReg = uint8_t;
using RoundingMode = uint8_t;

// What a bare name stands for when it is not a symbol.
struct NameMeaning {
  enum class Kind : uint8_t { Reg, FReg, Rm };
  Kind kind;
  uint8_t value;
};
// The register or rounding mode spelled `name` (exact, lower case), or null.
const NameMeaning* lookup_name(std::string_view name);

const char* int_reg_debug_name(IntReg r);  // "Zero", "Ra", "T0", "A0", ...
const char* fp_reg_debug_name(FpReg r);    // "Ft0", "Fs0", "Fa0", ...
const char* rm_debug_name(RoundingMode rm);  // "Rne", "Rtz", ... ("?" for 5 and 6)

struct Operand {
  enum class Kind : uint8_t { Reg, FReg, Imm, Mem, Symbol, Rm };
  Kind kind = Kind::Imm;
  uint8_t reg = 0;    // Reg, FReg, Rm: the value; Mem: the base register
  int64_t value = 0;  // Imm; Mem: the offset
  // The operand's source text: the name for a name operand, so that a
  // symbol spelled like a register still reads as that symbol where a
  // symbol is expected.
  std::string_view text;
};

// "Reg(A0)", "FReg(Ft0)", "Imm(-8)", "Mem(-24, S0)", "Symbol(\"f\")", "Rm(Rtz)".
std::string to_debug(const Operand& op);

using Directive = ::as::directive::Directive;

// One line. The driver reads each line into the same record in both passes,
// so the operand list's storage is reused.
struct ParsedLine {
  enum class Kind : uint8_t { Label, Instruction, Directive, Empty };
  Kind kind = Kind::Empty;
  std::string_view name;  // Label name or mnemonic
  std::vector<Operand> operands;
  Directive directive;
};

}  // namespace as::riscv64::types
