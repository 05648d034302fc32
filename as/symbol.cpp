#include "as/symbol.h"

namespace as::symbol {

void SymbolTable::add_global(std::string_view name) {
  if (global_set_.find(name) != global_set_.end()) return;
  global_set_.emplace(name);
  globals.emplace_back(name);
}

size_t SymbolTable::get_or_create(std::string_view name) {
  // At most half the slots are used, so a probe always ends at a free one.
  if (2 * (symbols.size() + 1) > slots_.size()) grow();
  const size_t mask = slots_.size() - 1;
  size_t i = common::hash::Text{}(name) & mask;
  for (; slots_[i] != 0; i = (i + 1) & mask)
    if (symbols[slots_[i] - 1].name == name) return slots_[i] - 1;
  symbols.push_back(SymbolEntry{std::nullopt, std::string(name), 0, false});
  slots_[i] = symbols.size();
  return symbols.size() - 1;
}

void SymbolTable::reserve(size_t n) {
  symbols.reserve(n);
  while (2 * (n + 1) > slots_.size()) grow();
}

void SymbolTable::grow() {
  std::vector<size_t> old = std::move(slots_);
  slots_.assign(old.empty() ? 64 : old.size() * 2, 0);
  const size_t mask = slots_.size() - 1;
  for (size_t v : old) {
    if (v == 0) continue;
    size_t i = common::hash::Text{}(symbols[v - 1].name) & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = v;
  }
}

void SymbolTable::define(std::string_view name, size_t section, uint64_t value) {
  define_at(get_or_create(name), section, value);
}

void SymbolTable::define_at(size_t symbol, size_t section, uint64_t value) {
  symbols[symbol].section = section;
  symbols[symbol].value = value;
}

void SymbolTable::add_relocation(size_t section, uint64_t offset, std::string_view name, int64_t addend,
                                 uint32_t r_type) {
  add_relocation_at(section, offset, get_or_create(name), addend, r_type);
}

void SymbolTable::add_relocation_at(size_t section, uint64_t offset, size_t symbol, int64_t addend,
                                    uint32_t r_type) {
  relocations.push_back(Relocation{offset, addend, static_cast<uint32_t>(symbol), r_type, static_cast<uint32_t>(section)});
}

void SymbolTable::finalize() {
  for (const std::string& g : globals) symbols[get_or_create(g)].global = true;
}

}  // namespace as::symbol
