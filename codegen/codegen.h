// Target selection and the code generation entry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"
#include "ir/ir.h"

namespace codegen {

enum class Target : uint8_t { X86_64 = 0, Riscv64 = 1, Aarch64 = 2 };

// Exact, case-sensitive names; anything else is "unsupported target: {text}".
common::Result<Target, std::string> target_from_str(std::string_view text);

// The whole assembly text of the module for the target.
common::Res<std::string> generate(const ::ir::ir::Module& module, Target target);

}  // namespace codegen
