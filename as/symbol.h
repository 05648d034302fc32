// Symbols, relocations and ".globl" names of an assembler run. Shared by the
// three assemblers; lookups go through hash maps, while the lists keep
// creation order, which fixes the object's symbol and relocation order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "as/name_index.h"
#include "common/hash.h"

namespace as::symbol {

struct SymbolEntry {
  std::optional<size_t> section;  // absent while undefined
  std::string name;
  uint64_t value = 0;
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

  void add_global(std::string_view name);
  bool is_global_name(std::string_view name) const { return global_set_.find(name) != global_set_.end(); }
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
  std::vector<size_t> slots_;
  void grow();
  // Looked up by string_view: a name is only copied when it is new.
  std::unordered_set<std::string, common::hash::Text, std::equal_to<>> global_set_;
};

}  // namespace as::symbol
