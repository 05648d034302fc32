// Semantic checker entry: resolves declarations and records expression types.
#pragma once

#include "ast/ast.h"
#include "common/diagnostic.h"
#include "common/error.h"

namespace sema {

// Completes the tree in place; problems become diagnostics in `diag`.
common::Res<void> analyze(ast::TranslationUnit& unit, common::diagnostic::DiagnosticEmitter& diag);

}  // namespace sema
