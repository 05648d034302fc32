#include "sema/symbol.h"

#include <utility>

namespace sema::symbol {

SymbolTable::SymbolTable() = default;

void SymbolTable::push_scope() { marks_.push_back(bindings_.size()); }

void SymbolTable::pop_scope() {
  if (marks_.empty()) return;
  for (size_t keep = marks_.back(); bindings_.size() > keep; bindings_.pop_back()) {
    Binding& b = bindings_.back();
    b.entry->head = b.hidden;
  }
  marks_.pop_back();
}

inline SymbolTable::Entry* SymbolTable::find(std::string_view name, size_t hash) const {
  const size_t mask = slots_.size() - 1;
  const uint32_t low = static_cast<uint32_t>(hash);
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    Entry* e = slots_[i];
    if (!e) return nullptr;
    if (e->hash == low && e->name == name) return e;
  }
}

SymbolTable::Entry& SymbolTable::entry_for(std::string_view name, size_t hash) {
  if (Entry* found = find(name, hash)) return *found;
  // The slot of an entry follows from the low half of its hash while the
  // table has fewer than 2^32 slots.
  if (2 * (entries_.size() + 1) > slots_.size()) {
    std::vector<Entry*> grown(slots_.size() * 2);
    const size_t mask = grown.size() - 1;
    for (Entry* e : slots_) {
      if (!e) continue;
      size_t i = e->hash & mask;
      while (grown[i]) i = (i + 1) & mask;
      grown[i] = e;
    }
    slots_ = std::move(grown);
  }
  Entry& entry = entries_.emplace_back(Entry{common::ShortText(name), nullptr, static_cast<uint32_t>(hash), false});
  const size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  while (slots_[i]) i = (i + 1) & mask;
  slots_[i] = &entry;
  return entry;
}

std::pair<Symbol*, bool> SymbolTable::try_emplace(std::string_view name) {
  Entry& entry = entry_for(name, common::hash::bytes(name));
  if (entry.head && entry.head->depth == depth()) return {&entry.head->sym, false};
  Binding& b = bindings_.emplace_back();  // made in place: no symbol moved in
  b.depth = depth();
  b.hidden = entry.head;
  b.entry = &entry;
  entry.head = &b;
  return {&b.sym, true};
}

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
  const Entry* entry = find(name, common::hash::bytes(name));
  return entry && entry->head ? &entry->head->sym : nullptr;
}

}  // namespace sema::symbol
