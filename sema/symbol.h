// Scoped table of names for the semantic checker.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ast/types.h"
#include "common/hash.h"
#include "common/result.h"

namespace sema::symbol {

enum class SymbolKind : uint8_t { Variable, Function, Typedef };

struct Symbol {
  std::string name;
  ast::types::Type ty;
  SymbolKind kind = SymbolKind::Variable;
  // The value of an enumeration constant, so array sizes can be folded.
  std::optional<int64_t> constant;
  // `ty` held for sharing with every expression that names the symbol: made
  // on first use, emptied whenever `ty` changes.
  mutable ast::Shared<ast::types::Type> held = {};
};

// A name with its hash, computed once for a lookup that may visit every
// scope.
struct HashedName {
  std::string_view text;
  size_t hash;
  explicit HashedName(std::string_view t) : text(t), hash(common::hash::bytes(t)) {}
};

// Hashes names, taking a HashedName's hash as it stands;
// names are found without building a key string.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return common::hash::bytes(s); }
  size_t operator()(const std::string& s) const { return common::hash::bytes(s); }
  size_t operator()(const HashedName& n) const { return n.hash; }
};

struct NameEq {
  using is_transparent = void;
  static std::string_view text(std::string_view s) { return s; }
  static std::string_view text(const HashedName& n) { return n.text; }
  template <typename A, typename B>
  bool operator()(const A& a, const B& b) const {
    return text(a) == text(b);
  }
};

using Scope = std::unordered_map<std::string, Symbol, NameHash, NameEq>;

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
