// Target selection and the code generation entry. Each target is one row of
// the target table (codegen.cpp) and one alternative of `Generator`, both in
// the order of `Target`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "codegen/aarch64/codegen.h"
#include "codegen/riscv64/codegen.h"
#include "codegen/x86_64/codegen.h"
#include "common/error.h"
#include "ir/ir.h"

namespace codegen {

namespace ir = ::ir::ir;

enum class Target : uint8_t { X86_64 = 0, Riscv64 = 1, Aarch64 = 2 };

// The code generator state of each target. Every one has a public
// `asm_::AsmPrinter output` and `create`, `generate`, `generate_function`,
// `generate_prelude` and `generate_module_end`.
using Generator = std::variant<x86_64::Codegen, riscv64::RiscvCodegen, aarch64::Aarch64Codegen>;

// Exact, case-sensitive names; anything else is "unsupported target: {text}".
common::Result<Target, std::string> target_from_str(std::string_view text);

// The target's own name ("x86_64", "riscv64", "aarch64"), as the assembler
// table knows it too.
std::string_view name_of(Target target);

// An empty code generator state for the target.
Generator create_generator(Target target);

// The text written so far by any target's generator.
inline asm_::AsmPrinter& output_of(Generator& g) {
  return std::visit([](auto& cg) -> asm_::AsmPrinter& { return cg.output; }, g);
}

// The whole assembly text of the module for the target.
common::Res<std::string> generate(const ir::Module& module, Target target);

}  // namespace codegen
