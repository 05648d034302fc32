#include "codegen/codegen.h"

#include <array>

namespace codegen {

namespace ir = ::ir::ir;

namespace {

struct TargetEntry {
  Target target;
  std::array<std::string_view, 3> names;  // the first is the target's own
  Generator (*create)();
  common::Res<std::string> (*generate)(const ir::Module&);
};

// One row per target, in the order of `Target` and of `Generator`.
constexpr TargetEntry kTargets[] = {
    {Target::X86_64,
     {"x86_64", "x86-64", "x86_64-linux-gnu"},
     [] { return Generator(std::in_place_index<0>, x86_64::Codegen::create()); },
     x86_64::generate},
    {Target::Riscv64,
     {"riscv64", "riscv64gc", "riscv64-linux-gnu"},
     [] { return Generator(std::in_place_index<1>, riscv64::RiscvCodegen::create()); },
     riscv64::generate},
    {Target::Aarch64,
     {"aarch64", "arm64", "aarch64-linux-gnu"},
     [] { return Generator(std::in_place_index<2>, aarch64::Aarch64Codegen::create()); },
     aarch64::generate},
};
static_assert(std::size(kTargets) == std::variant_size_v<Generator>);

constexpr bool in_order() {
  for (size_t i = 0; i < std::size(kTargets); ++i)
    if (static_cast<size_t>(kTargets[i].target) != i) return false;
  return true;
}
static_assert(in_order());

const TargetEntry& entry(Target t) { return kTargets[static_cast<size_t>(t)]; }

}  // namespace

common::Result<Target, std::string> target_from_str(std::string_view t) {
  for (const TargetEntry& e : kTargets)
    for (std::string_view name : e.names)
      if (t == name) return e.target;
  return common::err("unsupported target: " + std::string(t));
}

std::string_view name_of(Target target) { return entry(target).names[0]; }

Generator create_generator(Target target) { return entry(target).create(); }

common::Res<std::string> generate(const ir::Module& module, Target target) {
  return entry(target).generate(module);
}

}  // namespace codegen
