// x86-64 assembly lines and operands as the parser reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace as::types {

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

struct Displacement {
  enum class Kind : uint8_t { Literal, Symbol };
  Kind kind = Kind::Literal;
  int64_t value = 0;   // Literal
  std::string symbol;  // Symbol
  bool operator==(const Displacement&) const = default;
};

struct MemOperand {
  std::optional<Displacement> disp;
  std::optional<SizedReg> base;
  std::optional<SizedReg> index;
  uint8_t scale = 1;
  bool operator==(const MemOperand&) const = default;
};

struct Operand {
  enum class Kind : uint8_t { Register, Immediate, Memory, Label };
  Kind kind = Kind::Immediate;
  SizedReg reg;         // Register
  int64_t imm = 0;      // Immediate
  MemOperand mem;       // Memory
  std::string label;    // Label
  bool operator==(const Operand&) const = default;

  static Operand make_reg(SizedReg r) { Operand o; o.kind = Kind::Register; o.reg = r; return o; }
  static Operand make_imm(int64_t v) { Operand o; o.kind = Kind::Immediate; o.imm = v; return o; }
  static Operand make_mem(MemOperand m) { Operand o; o.kind = Kind::Memory; o.mem = std::move(m); return o; }
  static Operand make_label(std::string n) { Operand o; o.kind = Kind::Label; o.label = std::move(n); return o; }
};

struct Directive {
  enum class Kind : uint8_t { Text, Data, Bss, Section, Global, Align, String, Byte, Value, Long, Quad, Zero };
  Kind kind = Kind::Text;
  std::string text;    // Section and Global name, String bytes, Quad symbol
  int64_t value = 0;   // Byte, Value, Long, Quad (the addend with a symbol)
  uint64_t count = 0;  // Align, Zero
  bool operator==(const Directive&) const = default;
};

struct ParsedLine {
  enum class Kind : uint8_t { Label, Instruction, Directive, Empty };
  Kind kind = Kind::Empty;
  std::string name;  // Label
  std::string mnemonic;
  std::vector<Operand> operands;
  types::Directive directive;
  bool operator==(const ParsedLine&) const = default;
};

// Names in the fixed debug text form used by encoder messages ("Rax", "B64").
const char* register_debug_name(Register r);
// The text form of an operand in messages, e.g.
// "Register(SizedReg { reg: Rax, size: B64 })".
std::string to_debug(const SizedReg& r);
std::string to_debug(const Operand& op);

}  // namespace as::types
