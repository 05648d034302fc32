// AArch64 assembler entry: assembly text to an ELF64 relocatable object
// for EM_AARCH64.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "as/aarch64/types.h"
#include "as/section.h"
#include "as/symbol.h"
#include "common/result.h"

namespace as::aarch64::assemble {

// The object bytes, or a one-line message naming the first problem: a bad
// line ("line {n}: ...") before any problem of encoding, and among those
// the one of the earliest line.
common::Result<std::vector<uint8_t>, std::string> assemble(std::string_view text);

// The section-switching, alignment and ".globl" steps of a directive.
common::Result<void, std::string> process_directive_pass1(const types::Directive& d, section::SectionManager& sections,
                                                          symbol::SymbolTable& symbols);
// The bytes of a data directive at the current offset. A ".xword" of a
// symbol writes zeros and sets `wants_relocation`: the caller records the
// ABS64 relocation of those eight bytes.
common::Result<void, std::string> process_directive_pass2(const types::Directive& d, section::SectionManager& sections,
                                                          bool& wants_relocation);

}  // namespace as::aarch64::assemble
