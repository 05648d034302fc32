// Assembler entry: assembly text to an ELF64 relocatable object.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace as::riscv64::assemble {

// The object bytes, or a one-line message naming the first problem.
common::Result<std::vector<uint8_t>, std::string> assemble(std::string_view text);

}  // namespace as::riscv64::assemble
