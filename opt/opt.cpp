#include "opt/opt.h"

namespace opt {

common::Res<void> optimize(::ir::ir::Module&) { return {}; }

}  // namespace opt
