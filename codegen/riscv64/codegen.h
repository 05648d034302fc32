// The riscv64 back end.
#pragma once

#include <string>

#include "codegen/asm.h"
#include "common/error.h"
#include "ir/ir.h"

namespace codegen::riscv64 {

struct RiscvCodegen {
  asm_::AsmPrinter output;

  static RiscvCodegen create() { return RiscvCodegen{}; }

  // The module's text is its prelude, its functions' text in order, then
  // the float pool (as for every target).
  common::Res<common::Unit> generate(const ::ir::ir::Module& module);
  common::Res<common::Unit> generate_function(const ::ir::ir::Function& fn);
  void generate_prelude(const ::ir::ir::Module& module);
  void generate_float_pool();
};

// The whole assembly text of the module.
common::Res<std::string> generate(const ::ir::ir::Module& module);

}  // namespace codegen::riscv64
