// Assembler entry: assembly text to an ELF64 relocatable object.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "as/encoder.h"
#include "as/name_index.h"
#include "as/section.h"
#include "as/symbol.h"
#include "as/types.h"
#include "common/result.h"

namespace as {

// The object bytes, or a one-line message naming the first problem.
common::Result<std::vector<uint8_t>, std::string> assemble(std::string_view text);

// The two-pass x86-64 driver behind `as::assemble`. Both passes run in one
// walk over the text, line by line; branch fields are settled at the end,
// once every label is placed.
namespace assembler {

// Sections with contents stay below 2 GiB: every branch within one then fits
// its 32-bit displacement, and the bytes held in memory stay bounded.
constexpr uint64_t kMaxSectionSize = (uint64_t{1} << 31) - 1;

common::Result<std::vector<uint8_t>, std::string> assemble(std::string_view text);

// What the symbol table is told, in line order. Symbols and relocations
// take their order from these steps, and a branch can only be told once
// every label is known, so all of them wait for the end of the walk.
struct SymbolStep {
  enum class Kind : uint8_t { Define, Relocation, Branch };
  Kind kind = Kind::Define;
  uint32_t r_type = 0;    // Relocation, Branch: the ELF type
  size_t section = 0;
  uint64_t offset = 0;    // Define: the label's offset; otherwise the patched field's
  int64_t addend = 0;     // Relocation: the addend; Branch: the offset just past the instruction
  std::string_view name;  // a view into the assembly text
  uint32_t id = name_index::NameIndex::kNone;  // the name's number, when the step was given one
};

// The directive steps. Pass 1 switches sections, records ".globl" names,
// aligns, and checks that the data fits; pass 2 writes the data of a
// directive that pass 1 accepted, queueing its relocation in `steps`.
common::Result<void, std::string> process_directive_pass1(const types::DirectiveView& d,
                                                          section::SectionManager& sections,
                                                          symbol::SymbolTable& symbols);
common::Result<void, std::string> process_directive_pass2(const types::DirectiveView& d,
                                                          section::SectionManager& sections,
                                                          std::deque<SymbolStep>& steps);

}  // namespace assembler
}  // namespace as
