#include "as/riscv64/assemble.h"

namespace as::riscv64::assemble {

common::Result<std::vector<uint8_t>, std::string> assemble(std::string_view) {
  return common::err(std::string("the riscv64 assembler is not built yet"));
}

}  // namespace as::riscv64::assemble
