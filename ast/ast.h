// Umbrella header of the syntax tree: the root node and every module.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "ast/box.h"
#include "ast/decl.h"
#include "ast/declared_type.h"
#include "ast/expr.h"
#include "ast/stmt.h"
#include "ast/types.h"
#include "common/span.h"

namespace ast {

using Type = types::Type;

using ExternalDecl = std::variant<decl::FunctionDef, decl::Declaration>;

struct TranslationUnit {
  std::vector<ExternalDecl> decls;
  common::span::Span span;
};

std::string debug(const ExternalDecl& d);
std::string debug(const TranslationUnit& unit);

}  // namespace ast
