// The targets, one row each: everything the driver, the code generator, the
// assembler and the linker step know of a target, found once and read from
// then on. The rows are in codegen/target.cpp, the one file that sees the
// back ends; this header includes none of them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/error.h"

namespace ir::ir {
struct Function;
struct Module;
}  // namespace ir::ir

namespace as::target {
class Stream;
}  // namespace as::target

namespace codegen {

namespace asm_ {
class AsmPrinter;
}  // namespace asm_

// In the order of the rows.
enum class Target : uint8_t { X86_64 = 0, Riscv64 = 1, Aarch64 = 2 };

// What --target means when it is not given.
inline constexpr Target kDefaultTarget = Target::X86_64;

// Target names of the data directives, and the target's own rule for the
// alignment of globals.
struct DataDirectives {
  const char* align;  // alignment of globals and pool entries
  const char* half;   // 2-byte integer
  const char* word;   // 4-byte integer
  const char* quad;   // 8-byte integer, pool entries
  // An array global of at least this many bytes is aligned to as many;
  // 0: no such rule.
  uint64_t array_align = 0;
};

// A target's code generator, driven a function at a time: the functions,
// then the prelude (string literals and globals), then the module's end
// (the float pool).
class Generator {
 public:
  virtual ~Generator() = default;
  // The text written so far.
  virtual asm_::AsmPrinter& output() = 0;
  virtual common::Res<common::Unit> generate_function(const ::ir::ir::Function& fn) = 0;
  virtual void generate_prelude(const ::ir::ir::Module& module) = 0;
  virtual void generate_module_end() = 0;
};

struct TargetRow {
  Target target;
  // What --target accepts: the target's own name (the one shown), a second
  // spelling, and its triple (also the name the linker step reports).
  std::string_view name;
  std::string_view alias;
  std::string_view triple;

  // Code generation.
  DataDirectives data;
  std::unique_ptr<Generator> (*make_generator)();
  // The whole module's text at once.
  common::Res<std::string> (*generate)(const ::ir::ir::Module& module);

  // Assembling: the stream that turns the text, handed over in pieces,
  // into the object; the ELF header fields that object carries; what is
  // put before the assembler's message.
  std::unique_ptr<as::target::Stream> (*make_stream)();
  uint16_t elf_machine;
  uint32_t elf_flags;
  std::string_view failure_prefix;

  // Linking: statically unless told otherwise; the linker is the program
  // prefix + "ld"; its emulation ("-m") and dynamic loader; the folders
  // searched, in order, for the C runtime's start files. The compiler's
  // support folders are those whose names begin with `name` and '-'.
  bool links_statically;
  std::string_view linker_prefix;
  std::string_view emulation;
  std::string_view loader;
  std::span<const std::string_view> runtime_dirs;
};

// Every row, in the order of `Target`.
std::span<const TargetRow> targets();

inline const TargetRow& row(Target target) { return targets()[static_cast<size_t>(target)]; }

// Exact, case-sensitive names; anything else is "unsupported target: {text}".
common::Result<Target, std::string> target_from_str(std::string_view text);

}  // namespace codegen
