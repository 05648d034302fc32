#include "as/symbol.h"

namespace as::symbol {

void SymbolTable::add_global(std::string_view name) {
  if (global_set_.find(name) != global_set_.end()) return;
  global_set_.emplace(name);
  globals.emplace_back(name);
}

size_t SymbolTable::get_or_create(std::string_view name) {
  if (auto it = index_.find(name); it != index_.end()) return it->second;
  index_.emplace(std::string(name), symbols.size());
  symbols.push_back(SymbolEntry{std::nullopt, std::string(name), 0, false});
  return symbols.size() - 1;
}

void SymbolTable::define(std::string_view name, size_t section, uint64_t value) {
  size_t i = get_or_create(name);
  symbols[i].section = section;
  symbols[i].value = value;
}

void SymbolTable::add_relocation(size_t section, uint64_t offset, std::string_view name, int64_t addend,
                                 uint32_t r_type) {
  size_t i = get_or_create(name);
  relocations.push_back(Relocation{offset, i, addend, r_type, section});
}

void SymbolTable::finalize() {
  for (const std::string& g : globals) symbols[get_or_create(g)].global = true;
}

}  // namespace as::symbol
