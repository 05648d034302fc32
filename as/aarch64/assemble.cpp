#include "as/aarch64/assemble.h"

namespace as::aarch64::assemble {

common::Result<std::vector<uint8_t>, std::string> assemble(std::string_view) {
  return common::err(std::string("the aarch64 assembler is not built yet"));
}

}  // namespace as::aarch64::assemble
