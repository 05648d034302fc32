// Linker step: runs the system linker on one object.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "codegen/target.h"
#include "common/result.h"

namespace linker {

struct LinkOptions {
  std::optional<std::string> linker;
  std::string object;
  std::string output;
  std::vector<std::string> library_dirs;
  std::vector<std::string> linker_args;
  codegen::Target target = codegen::kDefaultTarget;
  bool static_link = false;
  bool verbose = false;
};

common::Result<void, std::string> link(const LinkOptions& options);

}  // namespace linker
