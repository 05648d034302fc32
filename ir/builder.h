// IR builder entry: lowers the checked syntax tree to an IR module.
#pragma once

#include "ast/ast.h"
#include "common/error.h"
#include "ir/ir.h"

namespace ir {

common::Res<::ir::ir::Module> lower(const ast::TranslationUnit& unit);

}  // namespace ir
