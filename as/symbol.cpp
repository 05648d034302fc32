#include "as/symbol.h"

namespace as::symbol {

size_t SymbolTable::global_slot(std::string_view name) const {
  const size_t mask = global_slots_.size() - 1;
  size_t i = common::hash::Text{}(name) & mask;
  for (; global_slots_[i] != 0; i = (i + 1) & mask)
    if (globals[global_slots_[i] - 1] == name) break;
  return i;
}

bool SymbolTable::is_global_name(std::string_view name) const {
  return !global_slots_.empty() && global_slots_[global_slot(name)] != 0;
}

void SymbolTable::add_global(std::string_view name) {
  // At most half the slots are used, so a probe always ends at a free one.
  if (2 * (globals.size() + 1) > global_slots_.size()) {
    global_slots_.assign(global_slots_.empty() ? 64 : global_slots_.size() * 2, 0);
    for (size_t g = 0; g < globals.size(); ++g) global_slots_[global_slot(globals[g])] = static_cast<uint32_t>(g + 1);
  }
  uint32_t& slot = global_slots_[global_slot(name)];
  if (slot != 0) return;
  globals.emplace_back(name);
  slot = static_cast<uint32_t>(globals.size());
}

size_t SymbolTable::get_or_create(std::string_view name) {
  // At most half the slots are used, so a probe always ends at a free one.
  if (2 * (symbols.size() + 1) > slots_.size()) grow();
  const size_t mask = slots_.size() - 1;
  size_t i = common::hash::Text{}(name) & mask;
  for (; slots_[i] != 0; i = (i + 1) & mask)
    if (symbols[slots_[i] - 1].name == name) return slots_[i] - 1;
  symbols.push_back(SymbolEntry{std::string(name), 0, std::nullopt, false});
  slots_[i] = static_cast<uint32_t>(symbols.size());
  return symbols.size() - 1;
}

void SymbolTable::reserve(size_t n) {
  symbols.reserve(n);
  while (2 * (n + 1) > slots_.size()) grow();
}

void SymbolTable::grow() {
  std::vector<uint32_t> old = std::move(slots_);
  slots_.assign(old.empty() ? 64 : old.size() * 2, 0);
  const size_t mask = slots_.size() - 1;
  for (uint32_t v : old) {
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
  symbols[symbol].section = static_cast<uint32_t>(section);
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
