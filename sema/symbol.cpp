#include "sema/symbol.h"

namespace sema::symbol {

SymbolTable::SymbolTable() : scopes(1) {}

void SymbolTable::push_scope() { scopes.emplace_back(); }

void SymbolTable::pop_scope() {
  if (scopes.size() > 1) scopes.pop_back();
}

common::Result<void, std::string> SymbolTable::define(Symbol sym) {
  // One hash and one probe: the slot is made, then filled.
  auto [it, added] = scopes.back().try_emplace(sym.name);
  if (!added) return common::err("redefinition of '" + sym.name + "'");
  it->second = std::move(sym);
  return {};
}

const Symbol* SymbolTable::lookup(std::string_view name) const {
  const HashedName key(name);
  for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
    if (it->empty()) continue;
    auto found = it->find(key);
    if (found != it->end()) return &found->second;
  }
  return nullptr;
}

}  // namespace sema::symbol
