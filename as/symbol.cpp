/*
 * Collects the symbols, ".globl" names and relocations of an object. Names are found through slot
 * tables that give indices into the vectors, so an index stays good while the vectors grow. Global
 * names are kept apart from symbols until `finalize` joins the two.
 */
#include "as/symbol.h"

namespace as::symbol {

bool SymbolTable::is_global_name(std::string_view name) const {
  return !global_slots_.empty() &&
         global_slots_.holds(global_slots_.find(name, NameSlots::hash(name), global_name()));
}

void SymbolTable::add_global(std::string_view name) {
  const auto name_of = global_name();
  // Room comes before the search, so that slot `i` still stands when `put` fills it.
  global_slots_.make_room(globals.size() + 1, name_of);
  const uint64_t h = NameSlots::hash(name);
  const size_t i = global_slots_.find(name, h, name_of);
  if (global_slots_.holds(i)) return;
  globals.emplace_back(name);
  global_slots_.put(i, globals.size() - 1, h);
}

size_t SymbolTable::get_or_create(std::string_view name) {
  const auto name_of = symbol_name();
  symbol_slots_.make_room(symbols.size() + 1, name_of);
  const uint64_t h = NameSlots::hash(name);
  const size_t i = symbol_slots_.find(name, h, name_of);
  if (symbol_slots_.holds(i)) return symbol_slots_.place(i);
  // No value yet: the symbol stays undefined until `define_at` gives it one.
  symbols.push_back(SymbolEntry{std::string(name), 0, std::nullopt, false});
  symbol_slots_.put(i, symbols.size() - 1, h);
  return symbols.size() - 1;
}

void SymbolTable::reserve(size_t n) {
  symbols.reserve(n);
  // With n symbols held, `get_or_create` asks for n + 1 places even for a known name.
  symbol_slots_.make_room(n + 1, symbol_name());
}

void SymbolTable::define(std::string_view name, size_t section, uint64_t value) {
  define_at(get_or_create(name), section, value);
}

// `symbol` must be an index from `get_or_create`; a second call replaces the first place.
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
  // Type and section are kept in 16 bits, so both must be below 65536.
  relocations.push_back(Relocation{offset, addend, static_cast<uint32_t>(symbol), static_cast<uint16_t>(r_type),
                                   static_cast<uint16_t>(section)});
}

void SymbolTable::finalize() {
  // A global name without a symbol gets an undefined one here, after the existing symbols.
  for (const std::string& g : globals) symbols[get_or_create(g)].global = true;
}

}  // namespace as::symbol
