#include "driver/linker.h"

namespace linker {

common::Result<void, std::string> link(const LinkOptions&) {
  return common::err(std::string("the linker step is not built yet"));
}

}  // namespace linker
