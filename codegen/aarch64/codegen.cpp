#include "codegen/aarch64/codegen.h"

namespace codegen::aarch64 {

namespace {
common::Error not_built() { return common::Error::codegen("code generation for aarch64 is not built yet"); }
}  // namespace

common::Res<common::Unit> Aarch64Codegen::generate(const ::ir::ir::Module&) { return common::err(not_built()); }
common::Res<common::Unit> Aarch64Codegen::generate_function(const ::ir::ir::Function&) { return common::err(not_built()); }
void Aarch64Codegen::generate_prelude(const ::ir::ir::Module&) {}
void Aarch64Codegen::generate_float_pool() {}

common::Res<std::string> generate(const ::ir::ir::Module& module) {
  Aarch64Codegen g = Aarch64Codegen::create();
  if (auto r = g.generate(module); !r) return common::err(r.error());
  return g.output.take();
}

}  // namespace codegen::aarch64
