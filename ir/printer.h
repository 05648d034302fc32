// IR text printer (--emit-ir).
#pragma once

#include <string>

#include "ir/ir.h"

namespace ir::printer {

struct IrPrinter {
  static std::string print_module(const ::ir::ir::Module& module);
};

}  // namespace ir::printer
