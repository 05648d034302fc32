#include "codegen/codegen.h"

#include "codegen/riscv64/codegen.h"
#include "codegen/x86_64/codegen.h"

namespace codegen {

common::Result<Target, std::string> target_from_str(std::string_view t) {
  if (t == "x86_64" || t == "x86-64" || t == "x86_64-linux-gnu") return Target::X86_64;
  if (t == "riscv64" || t == "riscv64gc" || t == "riscv64-linux-gnu") return Target::Riscv64;
  if (t == "aarch64" || t == "arm64" || t == "aarch64-linux-gnu") return Target::Aarch64;
  return common::err("unsupported target: " + std::string(t));
}

common::Res<std::string> generate(const ::ir::ir::Module& module, Target target) {
  if (target == Target::X86_64) return x86_64::generate(module);
  if (target == Target::Riscv64) return riscv64::generate(module);
  const char* name = target == Target::X86_64 ? "x86_64" : target == Target::Riscv64 ? "riscv64" : "aarch64";
  return common::err(common::Error::codegen(std::string("code generation for ") + name + " is not built yet"));
}

}  // namespace codegen
