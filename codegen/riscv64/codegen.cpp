#include "codegen/riscv64/codegen.h"

namespace codegen::riscv64 {

namespace {
common::Error not_built() { return common::Error::codegen("code generation for riscv64 is not built yet"); }
}  // namespace

common::Res<common::Unit> RiscvCodegen::generate(const ::ir::ir::Module&) { return common::err(not_built()); }
common::Res<common::Unit> RiscvCodegen::generate_function(const ::ir::ir::Function&) { return common::err(not_built()); }
void RiscvCodegen::generate_prelude(const ::ir::ir::Module&) {}
void RiscvCodegen::generate_float_pool() {}

common::Res<std::string> generate(const ::ir::ir::Module& module) {
  RiscvCodegen g = RiscvCodegen::create();
  if (auto r = g.generate(module); !r) return common::err(r.error());
  return g.output.take();
}

}  // namespace codegen::riscv64
