// Preprocessor entry: directives, includes and macro expansion.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace preprocessor::preprocessor {

class Preprocessor {
 public:
  // -I directories, searched after the including file's directory.
  std::vector<std::string> include_dirs;

  // Preprocesses `source`, whose includes resolve relative to `dir`.
  // Returns the preprocessed text or a one-line message.
  common::Result<std::string, std::string> process(std::string_view source, const std::string& dir,
                                                   uint32_t line_base);
};

}  // namespace preprocessor::preprocessor
