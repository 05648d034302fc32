#include "as/assemble.h"

namespace as {

common::Result<std::vector<uint8_t>, std::string> assemble(std::string_view) {
  return common::err(std::string("the x86_64 assembler is not built yet"));
}

}  // namespace as
