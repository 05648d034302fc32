#include "sema/symbol.h"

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
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (!s.entry) return nullptr;
    if (s.hash == hash && s.entry->name == name) return s.entry;
  }
}

std::pair<Symbol*, bool> SymbolTable::try_emplace(std::string_view name) {
  const size_t hash = common::hash::bytes(name);
  Entry* entry = find(name, hash);
  if (!entry) {
    if (2 * (entries_.size() + 1) > slots_.size()) {
      std::vector<Slot> grown(slots_.size() * 2);
      const size_t mask = grown.size() - 1;
      for (const Slot& s : slots_) {
        if (!s.entry) continue;
        size_t i = s.hash & mask;
        while (grown[i].entry) i = (i + 1) & mask;
        grown[i] = s;
      }
      slots_ = std::move(grown);
    }
    entry = &entries_.emplace_back(Entry{std::string(name), nullptr});
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (slots_[i].entry) i = (i + 1) & mask;
    slots_[i] = Slot{hash, entry};
  }
  if (entry->head && entry->head->depth == depth()) return {&entry->head->sym, false};
  Binding& b = bindings_.emplace_back();  // made in place: no symbol moved in
  b.depth = depth();
  b.hidden = entry->head;
  b.entry = entry;
  b.sym.name = entry->name;
  entry->head = &b;
  return {&b.sym, true};
}

common::Result<void, std::string> SymbolTable::define(Symbol sym) {
  auto [slot, added] = try_emplace(sym.name);
  if (!added) return common::err("redefinition of '" + sym.name + "'");
  *slot = std::move(sym);
  return {};
}

const Symbol* SymbolTable::lookup(std::string_view name) const {
  const Entry* entry = find(name, common::hash::bytes(name));
  return entry && entry->head ? &entry->head->sym : nullptr;
}

}  // namespace sema::symbol
