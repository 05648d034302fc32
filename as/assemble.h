// Assembler entry: assembly text to an ELF64 relocatable object.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "as/encoder.h"
#include "as/section.h"
#include "as/symbol.h"
#include "as/types.h"
#include "common/result.h"

namespace as {

// The object bytes, or a one-line message naming the first problem.
common::Result<std::vector<uint8_t>, std::string> assemble(std::string_view text);

// The two-pass x86-64 driver behind `as::assemble`.
namespace assembler {

// Sections with contents stay below 2 GiB: every branch within one then fits
// its 32-bit displacement, and the bytes held in memory stay bounded.
constexpr uint64_t kMaxSectionSize = (uint64_t{1} << 31) - 1;

common::Result<std::vector<uint8_t>, std::string> assemble(std::string_view text);

common::Result<void, std::string> process_directive_pass1(const types::Directive& d, section::SectionManager& sections,
                                                          symbol::SymbolTable& symbols);
common::Result<void, std::string> process_directive_pass2(const types::Directive& d, section::SectionManager& sections,
                                                          symbol::SymbolTable& symbols);

}  // namespace assembler
}  // namespace as
