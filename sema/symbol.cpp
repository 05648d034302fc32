/*
 * Maps names to symbols across nested scopes by hashing each name to one permanent entry. New
 * bindings go through try_emplace, which uses the entry's own symbol at file scope and chains
 * inner ones from its head; lookup prefers that chain to the file-scope symbol. push_scope records
 * how many bindings exist and pop_scope unwinds to that count, so calls must be paired.
 */
#include "sema/symbol.h"

#include <utility>

namespace sema::symbol {

SymbolTable::SymbolTable() = default;

void SymbolTable::push_scope() { marks_.push_back(bindings_.size()); }

void SymbolTable::pop_scope() {
  if (marks_.empty()) return;
  const size_t keep = marks_.back();
  // Each binding is unhooked before truncate drops it; otherwise an entry's head would point at a
  // removed place.
  for (size_t k = bindings_.size(); k-- > keep;) {
    Binding& b = bindings_[k];
    b.entry->head = b.hidden;
    b.sym = Symbol{};  // its type goes now, not when the place is taken again
  }
  bindings_.truncate(keep);
  marks_.pop_back();
}

// Probing ends because growth leaves at least half the slots free. The stored low half of the hash
// is compared before the name, which is the dearer test.
inline uint32_t SymbolTable::find(std::string_view name, size_t hash) const {
  const size_t mask = slots_.size() - 1;
  const uint32_t low = static_cast<uint32_t>(hash);
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const uint32_t v = slots_[i];
    if (v == 0) return 0;
    const Entry& e = entries_[v - 1];
    if (e.hash == low && e.name == name) return v;
  }
}

SymbolTable::Entry& SymbolTable::entry_for(std::string_view name, size_t hash) {
  if (const uint32_t v = find(name, hash)) return entries_[v - 1];
  // The slot of an entry follows from the low half of its hash while the
  // table has fewer than 2^32 slots.
  if (2 * (entries_.size() + 1) > slots_.size()) {
    // With 64 slots the 33rd entry gets here, since 2 * 33 exceeds 64. Doubling keeps the size a
    // power of two, as the masks need.
    std::vector<uint32_t> grown(slots_.size() * 2);
    const size_t mask = grown.size() - 1;
    for (uint32_t v : slots_) {
      if (v == 0) continue;
      size_t i = entries_[v - 1].hash & mask;
      while (grown[i]) i = (i + 1) & mask;
      grown[i] = v;
    }
    slots_ = std::move(grown);
  }
  entries_.push_back(Entry{common::ShortText(name), nullptr, Symbol{}, static_cast<uint32_t>(hash), false, false});
  const size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  while (slots_[i]) i = (i + 1) & mask;
  // The entry is already pushed, so the size equals its number + 1.
  slots_[i] = static_cast<uint32_t>(entries_.size());
  return entries_[entries_.size() - 1];
}

std::pair<Symbol*, bool> SymbolTable::try_emplace(std::string_view name) {
  Entry& entry = entry_for(name, common::hash::bytes(name));
  // With no inner scope open, no inner binding is left.
  if (marks_.empty()) return {&entry.global, !std::exchange(entry.bound, true)};
  // A head made in an outer scope has a smaller depth, so it is hidden by a new binding, not
  // returned.
  if (entry.head && entry.head->depth == depth()) return {&entry.head->sym, false};
  bindings_.push_back(Binding{});
  Binding& b = bindings_[bindings_.size() - 1];
  b.depth = depth();
  b.hidden = entry.head;
  b.entry = &entry;
  entry.head = &b;
  return {&b.sym, true};
}

// Makes an entry even for an unbound name; lookup still gives null for it until something binds
// it.
bool SymbolTable::note_definition(std::string_view name) {
  Entry& entry = entry_for(name, common::hash::bytes(name));
  return !std::exchange(entry.defined, true);
}

common::Result<void, std::string> SymbolTable::define(std::string_view name, Symbol sym) {
  auto [slot, added] = try_emplace(name);
  if (!added) return common::err("redefinition of '" + std::string(name) + "'");
  *slot = std::move(sym);
  return {};
}

const Symbol* SymbolTable::lookup(std::string_view name) const {
  const uint32_t v = find(name, common::hash::bytes(name));
  return v == 0 ? nullptr : entries_[v - 1].innermost();
}

const Symbol* SymbolTable::file_scope(std::string_view name) const {
  const uint32_t v = find(name, common::hash::bytes(name));
  // An entry can exist through an inner binding or note_definition alone, so its presence does not
  // prove a file-scope symbol.
  return v != 0 && entries_[v - 1].bound ? &entries_[v - 1].global : nullptr;
}

}  // namespace sema::symbol
