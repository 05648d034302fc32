/*
 * Gathers what is known of each target into one constant table and answers lookups by enum value
 * or by name. A row ties a back end's code generator to its assembler's entry points, ELF fields
 * and linker settings. GeneratorOf puts a concrete code generator behind the virtual Generator
 * interface, so users of a row never name a back end's type. row() in the header indexes the table
 * directly by enum value, which is why the row order is checked at compile time.
 */
#include "codegen/target.h"

#include "as/aarch64/assemble.h"
#include "as/riscv64/assemble.h"
#include "as/x86_64/assemble.h"
#include "codegen/aarch64/codegen.h"
#include "codegen/riscv64/codegen.h"
#include "codegen/x86_64/codegen.h"

namespace codegen {

namespace {

// One back end's state behind the interface.
template <typename Codegen>
class GeneratorOf final : public Generator {
 public:
  GeneratorOf() : cg_(Codegen::create()) {}
  asm_::AsmPrinter& output() override { return cg_.output; }
  common::Res<common::Unit> generate_function(const ::ir::ir::Function& fn) override {
    return cg_.generate_function(fn);
  }
  void generate_prelude(const ::ir::ir::Module& module) override { cg_.generate_prelude(module); }
  void generate_module_end() override { cg_.generate_module_end(); }

 private:
  // One instance serves the whole module: state such as the riscv64 skip-label counter must run on
  // from function to function, or labels would repeat in the text.
  Codegen cg_;
};

// Each instantiation is a plain function whose address fits the row's make_generator pointer; the
// caller owns the generator it returns.
template <typename Codegen>
std::unique_ptr<Generator> make_generator() {
  return std::make_unique<GeneratorOf<Codegen>>();
}

// Named arrays, because a row's runtime_dirs is a span and owns nothing. The order of the entries
// is the search order.
constexpr std::string_view kX86_64Runtime[] = {"/usr/lib64", "/usr/lib/x86_64-linux-gnu", "/lib/x86_64-linux-gnu",
                                               "/usr/lib"};
constexpr std::string_view kRiscv64Runtime[] = {"/usr/riscv64-linux-gnu/lib", "/usr/lib/riscv64-linux-gnu"};
constexpr std::string_view kAarch64Runtime[] = {"/usr/aarch64-linux-gnu/lib", "/usr/lib/aarch64-linux-gnu"};

// One row per target, in the order of `Target`. A target's code generator
// and assembler keep the facts they use themselves (data directives, ELF
// header) in their own folders; the row names them.
constexpr TargetRow kTargets[] = {
    {.target = Target::X86_64,
     .name = "x86_64",
     .alias = "x86-64",
     .triple = "x86_64-linux-gnu",
     .data = x86_64::kData,
     .make_generator = make_generator<x86_64::Codegen>,
     .generate = x86_64::generate,
     .make_stream = as::x86_64::assemble::make_stream,
     .elf_machine = as::x86_64::assemble::kElf.machine,
     .elf_flags = as::x86_64::assemble::kElf.flags,
     .failure_prefix = "assembly failed: ",
     .links_statically = false,
     .linker_prefix = "",
     .emulation = "elf_x86_64",
     .loader = "/lib64/ld-linux-x86-64.so.2",
     .runtime_dirs = kX86_64Runtime},
    {.target = Target::Riscv64,
     .name = "riscv64",
     .alias = "riscv64gc",
     .triple = "riscv64-linux-gnu",
     .data = riscv64::kData,
     .make_generator = make_generator<riscv64::RiscvCodegen>,
     .generate = riscv64::generate,
     .make_stream = as::riscv64::assemble::make_stream,
     .elf_machine = as::riscv64::assemble::kElf.machine,
     .elf_flags = as::riscv64::assemble::kElf.flags,
     .failure_prefix = "riscv64 assembly failed: ",
     .links_statically = true,
     .linker_prefix = "riscv64-linux-gnu-",
     .emulation = "elf64lriscv",
     .loader = "/lib/ld-linux-riscv64-lp64d.so.1",
     .runtime_dirs = kRiscv64Runtime},
    {.target = Target::Aarch64,
     .name = "aarch64",
     .alias = "arm64",
     .triple = "aarch64-linux-gnu",
     .data = aarch64::kData,
     .make_generator = make_generator<aarch64::Aarch64Codegen>,
     .generate = aarch64::generate,
     .make_stream = as::aarch64::assemble::make_stream,
     .elf_machine = as::aarch64::assemble::kElf.machine,
     .elf_flags = as::aarch64::assemble::kElf.flags,
     .failure_prefix = "aarch64 assembly failed: ",
     .links_statically = true,
     .linker_prefix = "aarch64-linux-gnu-",
     .emulation = "aarch64linux",
     .loader = "/lib/ld-linux-aarch64.so.1",
     .runtime_dirs = kAarch64Runtime},
};

// Compares each row's enum value with its index. With the Riscv64 and Aarch64 rows swapped, index
// 1 would hold value 2 and the build would stop at the assertion below.
constexpr bool in_order() {
  for (size_t i = 0; i < std::size(kTargets); ++i)
    if (static_cast<size_t>(kTargets[i].target) != i) return false;
  return true;
}
static_assert(in_order());

}  // namespace

// The span views a static table, so it stays valid for the whole run.
std::span<const TargetRow> targets() { return kTargets; }

// The first row with an equal name, alias or triple wins: "arm64" gives Aarch64, while "ARM64" and
// an empty text match nothing and give the error.
common::Result<Target, std::string> target_from_str(std::string_view text) {
  for (const TargetRow& t : kTargets)
    if (text == t.name || text == t.alias || text == t.triple) return t.target;
  return common::err("unsupported target: " + std::string(text));
}

}  // namespace codegen
