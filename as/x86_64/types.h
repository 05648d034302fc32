// x86-64 assembly lines and operands as the parser reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "as/directive.h"

namespace as::x86_64::types {

// Register codes: 0-15 general registers, 16-31 xmm0-xmm15, 32 rip.
enum class Register : uint8_t {
  Rax, Rcx, Rdx, Rbx, Rsp, Rbp, Rsi, Rdi,
  R8, R9, R10, R11, R12, R13, R14, R15,
  Xmm0, Xmm1, Xmm2, Xmm3, Xmm4, Xmm5, Xmm6, Xmm7,
  Xmm8, Xmm9, Xmm10, Xmm11, Xmm12, Xmm13, Xmm14, Xmm15,
  Rip,
};

enum class RegSize : uint8_t { B8, B16, B32, B64 };

struct SizedReg {
  Register reg = Register::Rax;
  RegSize size = RegSize::B64;
  bool operator==(const SizedReg&) const = default;
};

inline uint8_t code(Register r) { return static_cast<uint8_t>(r); }
inline bool is_gpr(Register r) { return code(r) < 16; }
inline bool is_xmm(Register r) { return code(r) >= 16 && code(r) < 32; }
// The three bits that go into ModRM/SIB/opcode; rip counts as 5.
inline uint8_t low3(Register r) { return r == Register::Rip ? 5 : code(r) & 7; }
// r8-r15 and xmm8-xmm15 need a REX extension bit.
inline bool needs_ext(Register r) { return r != Register::Rip && (code(r) & 8) != 0; }

// The operand and line records come in two forms that differ only in how
// they hold names: `Name` = std::string owns them (lines handed out by
// `parser::parse`), `Name` = std::string_view points into the assembly text
// (what one assembler run reads line by line without copying).
template <typename Name>
struct BasicDisplacement {
  enum class Kind : uint8_t { Literal, Symbol };
  Kind kind = Kind::Literal;
  int64_t value = 0;  // Literal
  Name symbol{};      // Symbol
  bool operator==(const BasicDisplacement&) const = default;
};

template <typename Name>
struct BasicMemOperand {
  std::optional<BasicDisplacement<Name>> disp;
  std::optional<SizedReg> base;
  std::optional<SizedReg> index;
  uint8_t scale = 1;
  bool operator==(const BasicMemOperand&) const = default;
};

template <typename Name>
struct BasicOperand {
  enum class Kind : uint8_t { Register, Immediate, Memory, Label };
  Kind kind = Kind::Immediate;
  SizedReg reg;                 // Register
  int64_t imm = 0;              // Immediate
  BasicMemOperand<Name> mem;    // Memory
  Name label{};                 // Label
  bool operator==(const BasicOperand&) const = default;

  static BasicOperand make_reg(SizedReg r) { BasicOperand o; o.kind = Kind::Register; o.reg = r; return o; }
  static BasicOperand make_imm(int64_t v) { BasicOperand o; o.kind = Kind::Immediate; o.imm = v; return o; }
  static BasicOperand make_mem(BasicMemOperand<Name> m) { BasicOperand o; o.kind = Kind::Memory; o.mem = std::move(m); return o; }
  static BasicOperand make_label(Name n) { BasicOperand o; o.kind = Kind::Label; o.label = std::move(n); return o; }
};

template <typename Name>
struct BasicParsedLine {
  enum class Kind : uint8_t { Label, Instruction, Directive, Empty };
  Kind kind = Kind::Empty;
  Name name{};  // Label
  Name mnemonic{};
  std::vector<BasicOperand<Name>> operands;
  ::as::directive::BasicDirective<Name> directive;
  bool operator==(const BasicParsedLine&) const = default;
};

using Displacement = BasicDisplacement<std::string>;
using MemOperand = BasicMemOperand<std::string>;
using Operand = BasicOperand<std::string>;
using Directive = ::as::directive::Owned;
using ParsedLine = BasicParsedLine<std::string>;

using DisplacementView = BasicDisplacement<std::string_view>;
using MemOperandView = BasicMemOperand<std::string_view>;
using OperandView = BasicOperand<std::string_view>;
using DirectiveView = ::as::directive::Directive;
using ParsedLineView = BasicParsedLine<std::string_view>;

// Between the two forms: views of an owned record (valid while it lives),
// and owned copies of a view.
OperandView view_of(const Operand& op);
Operand owned(const OperandView& op);

// Names in the fixed debug text form used by encoder messages ("Rax", "B64").
const char* register_debug_name(Register r);
// The text form of an operand in messages, e.g.
// "Register(SizedReg { reg: Rax, size: B64 })".
std::string to_debug(const SizedReg& r);
std::string to_debug(const Operand& op);
std::string to_debug(const OperandView& op);

}  // namespace as::x86_64::types
