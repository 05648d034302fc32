/*
 * Looks up the target's row and calls that row's generator.
 */
#include "codegen/codegen.h"

namespace codegen {

common::Res<std::string> generate(const ir::Module& module, Target target) { return row(target).generate(module); }

}  // namespace codegen
