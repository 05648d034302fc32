// Parsed AArch64 assembly: lines, directives and operands in GNU syntax.
// Names are views into the assembly text, which outlives the parsed lines
// (a decoded string into the reader's scratch).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "as/directive.h"

namespace as::aarch64::types {

// Width of a general register. The sf bit of an encoding is the value XOR 1.
enum class GpSize : uint8_t { X = 0, W = 1 };
// Width of a floating-point register.
enum class FpSize : uint8_t { D = 0, S = 1 };

// The A64 4-bit condition field.
enum class Condition : uint8_t { Eq, Ne, Hs, Lo, Mi, Pl, Vs, Vc, Hi, Ls, Ge, Lt, Gt, Le };
std::optional<Condition> condition_from_name(std::string_view name);
inline Condition invert(Condition c) { return static_cast<Condition>(static_cast<uint8_t>(c) ^ 1); }
const char* condition_debug_name(Condition c);

// A shift or extend written after a register ("lsl #3", "uxtw", "sxtw #2").
enum class Shift : uint8_t { Lsl, Lsr, Asr, Ror, Uxtb, Uxth, Uxtw, Uxtx, Sxtb, Sxth, Sxtw, Sxtx };
std::optional<Shift> shift_from_name(std::string_view name);
inline bool is_extend(Shift s) { return s >= Shift::Uxtb; }

struct Operand {
  enum class Kind : uint8_t { Reg, RegSp, RegZr, FpReg, Imm, Mem, Symbol, SymbolLo12, Cond, ShiftOp };
  Kind kind = Kind::Imm;
  uint8_t reg = 0;        // Reg, FpReg: the number; Mem: the base (31 for sp)
  uint8_t size = 0;       // Reg, RegZr: GpSize; FpReg: FpSize
  bool base_is_sp = false;
  Condition cond = Condition::Eq;
  // Mem with an index register: its number (31: none), its width, and the
  // shift or extend applied to it (amount in `shift_amount`, -1: none written).
  uint8_t index = 31;
  uint8_t index_size = 0;
  Shift shift = Shift::Lsl;  // ShiftOp, Mem index
  int8_t shift_amount = -1;
  int64_t value = 0;  // Imm: the value; Mem: the offset; Symbol, SymbolLo12: the addend; ShiftOp: the amount
  // The name as written: a symbol's name, and for every operand read as a
  // name (registers and conditions too) its text, so that a place that
  // wants a symbol can take a name spelled like a register.
  std::string_view text;

  bool has_index() const { return kind == Kind::Mem && index != 31; }
  // Read as a bare name (no '#', '[' or ":lo12:").
  bool is_name() const {
    return !text.empty() && kind != Kind::Mem && kind != Kind::Imm && kind != Kind::SymbolLo12;
  }
};

// "Reg(9, X)", "Mem { base: 31, base_is_sp: true, offset: 16 }", "Symbol(\"x\")", ...
std::string debug(const Operand& op);

using Directive = ::as::directive::Directive;

inline constexpr size_t kMaxOperands = 5;

struct ParsedLine {
  enum class Kind : uint8_t { Label, Instruction, Directive, Empty };
  Kind kind = Kind::Empty;
  std::string_view name;  // Label: the name; Instruction: the mnemonic as written
  Directive directive;
  // The operands in source order; more than kMaxOperands is an error of
  // the line (no form reads that many).
  Operand operands[kMaxOperands];
  uint8_t count = 0;
};

}  // namespace as::aarch64::types
