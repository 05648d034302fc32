// Scoped table of names for the semantic checker.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ast/types.h"
#include "common/result.h"

namespace sema::symbol {

enum class SymbolKind : uint8_t { Variable, Function, Typedef };

struct Symbol {
  std::string name;
  ast::types::Type ty;
  SymbolKind kind = SymbolKind::Variable;
  // The value of an enumeration constant, so array sizes can be folded.
  std::optional<int64_t> constant;
};

using Scope = std::unordered_map<std::string, Symbol>;

struct SymbolTable {
  // Outermost (global) first; never empty.
  std::vector<Scope> scopes;

  SymbolTable();

  void push_scope();
  // Leaves the global scope in place.
  void pop_scope();
  // Fails with "redefinition of '{name}'" when the innermost scope already
  // holds the name; the first symbol then stays.
  common::Result<void, std::string> define(Symbol sym);
  // Innermost first; null when no scope holds the name.
  const Symbol* lookup(std::string_view name) const;
};

}  // namespace sema::symbol
