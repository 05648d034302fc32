// The IR data model.
#pragma once

namespace ir::ir {

struct Module {};

}  // namespace ir::ir
