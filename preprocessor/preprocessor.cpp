#include "preprocessor/preprocessor.h"

namespace preprocessor::preprocessor {

common::Result<std::string, std::string> Preprocessor::process(std::string_view source, const std::string&,
                                                               uint32_t) {
  return common::err(std::string("the preprocessor is not built yet"));
}

}  // namespace preprocessor::preprocessor
