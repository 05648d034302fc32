// Umbrella header of the syntax tree.
#pragma once

namespace ast {

struct TranslationUnit {};

}  // namespace ast
