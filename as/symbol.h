// Symbols, relocations and ".globl" names of an assembler run. Shared by the
// three assemblers; lookups go through hash maps, while the lists keep
// creation order, which fixes the object's symbol and relocation order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "as/name_index.h"
#include "common/hash.h"

namespace as::symbol {

namespace slot = common::hash::slot;

struct SymbolEntry {
  std::string name;
  uint64_t value = 0;
  std::optional<uint32_t> section;  // absent while undefined
  bool global = false;
};

// A file holds one per call and address it makes: kept small. The ELF
// types of the three targets and the sections an object can number both
// fit 16 bits.
struct Relocation {
  uint64_t offset = 0;  // within `section`
  int64_t addend = 0;
  uint32_t symbol = 0;   // index into `symbols`
  uint16_t r_type = 0;
  uint16_t section = 0;  // the section whose bytes are patched
};
static_assert(sizeof(Relocation) == 24);

struct SymbolTable {
  std::vector<SymbolEntry> symbols;
  std::vector<Relocation> relocations;
  std::vector<std::string> globals;

  // Adds `name` to `globals` unless it is there already.
  void add_global(std::string_view name);
  bool is_global_name(std::string_view name) const;
  size_t get_or_create(std::string_view name);
  // Room for `n` symbols without growing.
  void reserve(size_t n);
  void define(std::string_view name, size_t section, uint64_t value);
  void add_relocation(size_t section, uint64_t offset, std::string_view name, int64_t addend, uint32_t r_type);
  // The same two, for a symbol already looked up by `get_or_create`.
  void define_at(size_t symbol, size_t section, uint64_t value);
  void add_relocation_at(size_t section, uint64_t offset, size_t symbol, int64_t addend, uint32_t r_type);
  void finalize();

 private:
  // Names -> their place in a list whose entries hold them, so that each
  // name is stored once: open addressing over a power of two of slots, at
  // most half full; a slot holds the place and bits of its name's hash
  // (common::hash::slot).
  class NameSlots {
   public:
    // The hash a name is found and put by.
    static uint64_t hash(std::string_view name) { return common::hash::Text{}(name); }
    // The slot of `name`, whose hash is `h`, or the free one where it would
    // go; `name_of(k)` is the name at place k.
    template <typename NameOf>
    size_t find(std::string_view name, uint64_t h, const NameOf& name_of) const {
      size_t i = h & (slots_.size() - 1);
      for (; slots_[i] != 0; i = next(i))
        if (slot::may_hold(slots_[i], slot::tag_of(h)) && name_of(slot::number(slots_[i])) == name) break;
      return i;
    }
    // Room for `n` names without growing; the names placed so far are
    // found again through `name_of`.
    template <typename NameOf>
    void make_room(size_t n, const NameOf& name_of) {
      if (2 * n <= slots_.size()) return;
      size_t size = slots_.empty() ? 64 : slots_.size();
      while (2 * n > size) size *= 2;
      std::vector<uint32_t> old(size, 0);
      old.swap(slots_);
      for (uint32_t v : old) {
        if (v == 0) continue;
        size_t i = hash(name_of(slot::number(v))) & (slots_.size() - 1);
        while (slots_[i] != 0) i = next(i);
        slots_[i] = v;
      }
    }
    bool empty() const { return slots_.empty(); }
    bool holds(size_t i) const { return slots_[i] != 0; }
    // The place in slot `i`, which holds one.
    uint32_t place(size_t i) const { return slot::number(slots_[i]); }
    // Slot `i`, free, takes `place`, whose name's hash is `h`.
    void put(size_t i, size_t place, uint64_t h) { slots_[i] = slot::make(static_cast<uint32_t>(place), slot::tag_of(h)); }

   private:
    size_t next(size_t i) const { return (i + 1) & (slots_.size() - 1); }
    std::vector<uint32_t> slots_;
  };
  NameSlots symbol_slots_;  // into `symbols`
  NameSlots global_slots_;  // into `globals`
  // The name at a place of `symbols` and of `globals`, for their slots.
  auto symbol_name() const {
    return [this](size_t k) -> std::string_view { return symbols[k].name; };
  }
  auto global_name() const {
    return [this](size_t g) -> std::string_view { return globals[g]; };
  }
};

}  // namespace as::symbol
