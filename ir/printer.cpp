#include "ir/printer.h"

namespace ir::printer {

std::string IrPrinter::print_module(const ::ir::ir::Module&) { return "; the IR printer is not built yet"; }

}  // namespace ir::printer
