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

struct SymbolEntry {
  std::string name;
  uint64_t value = 0;
  std::optional<uint32_t> section;  // absent while undefined
  bool global = false;
};

struct Relocation {
  uint64_t offset = 0;  // within `section`
  int64_t addend = 0;
  uint32_t symbol = 0;   // index into `symbols`
  uint32_t r_type = 0;
  uint32_t section = 0;  // the section whose bytes are patched
};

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
  // Name -> index into `symbols`, open addressing: a slot holds index + 1
  // (0: free), and the name is the entry's own, so it is stored once.
  std::vector<uint32_t> slots_;
  void grow();
  // Name -> index into `globals`, the same way.
  std::vector<uint32_t> global_slots_;
  // Where `name` is in global_slots_, or the free slot where it would go.
  size_t global_slot(std::string_view name) const;
};

}  // namespace as::symbol
