#include "ir/builder.h"

namespace ir {

common::Res<::ir::ir::Module> lower(const ast::TranslationUnit&) {
  return common::err(common::Error::semantic("the IR builder is not built yet", common::span::Span::none()));
}

}  // namespace ir
