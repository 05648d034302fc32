#include "sema/checker.h"

namespace sema {

common::Res<void> analyze(ast::TranslationUnit&, common::diagnostic::DiagnosticEmitter&) {
  return common::err(common::Error::semantic("the semantic checker is not built yet", common::span::Span::none()));
}

}  // namespace sema
