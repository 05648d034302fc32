// IR text printer (--emit-ir).
#pragma once

#include <string>
#include <string_view>

#include "ir/ir.h"

namespace ir::printer {

// Stateless apart from the text being built.
struct IrPrinter {
  static std::string print_module(const ir::Module& module);

  // Each appends one function, block, instruction or terminator to `out`.
  static void print_function(std::string& out, const ir::Function& function);
  static void print_block(std::string& out, const ir::BasicBlock& block);
  static void print_instruction(std::string& out, const ir::Instruction& inst);
  static void print_terminator(std::string& out, const ir::Terminator& term);
};

// Bytes 0x20..0x7E as themselves except '"' and '\'; every other byte as
// "\" and two upper-case hex digits.
std::string escape_string(std::string_view bytes);
std::string format_operand(const ir::Operand& operand);
// Int in decimal; Float as the shortest positional text that reads back
// exactly ("NaN", "inf", "-inf" for the special values); "null"; "undef".
std::string format_constant(const ir::Constant& constant);

}  // namespace ir::printer
