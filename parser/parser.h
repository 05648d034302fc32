// Parser entry: tokens to syntax tree, with error recovery.
#pragma once

#include <string_view>

#include "ast/ast.h"
#include "common/diagnostic.h"
#include "common/error.h"

namespace parser {

// Parses the preprocessed text; syntax errors become diagnostics in `diag`.
common::Res<ast::TranslationUnit> parse(std::string_view text, common::span::FileId file_id,
                                        common::diagnostic::DiagnosticEmitter& diag);

}  // namespace parser
