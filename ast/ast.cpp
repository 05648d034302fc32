/*
 * Writes the root of the syntax tree as debug text, wrapping each top-level item in its
 * alternative's name and leaving the inner text to decl::debug.
 */
#include "ast/ast.h"

#include "ast/debug_format.h"

namespace ast {

std::string debug(const ExternalDecl& d) {
  if (auto* f = std::get_if<decl::FunctionDef>(&d)) return "FunctionDef(" + decl::debug(*f) + ")";
  return "Declaration(" + decl::debug(std::get<decl::Declaration>(d)) + ")";
}

std::string debug(const TranslationUnit& unit) {
  return "TranslationUnit { decls: " +
         debug_format::list(unit.decls, [](const ExternalDecl& d) { return debug(d); }) +
         ", span: " + unit.span.debug() + " }";
}

}  // namespace ast
