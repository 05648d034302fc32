// Macro definitions and the table that holds them: object-like (replacement
// text) and function-like (parameter count, body text and where arguments go
// in it, variadic flag), and how #define builds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/hash.h"

namespace preprocessor::macros {

// Where a function-like macro's body puts an argument: before byte `at` of
// the body text, the argument `param` (kVaArgs: the variadic part).
struct Hole {
  static constexpr uint32_t kVaArgs = ~uint32_t{0};
  uint32_t at = 0;
  uint32_t param = 0;
  bool operator==(const Hole&) const = default;
};

// A macro as the table holds it. A long table of macros each a few bytes
// long is common in generated code, so a macro is one small record whose
// bytes (its holes, name and text, one after another) lie in the table's
// blocks.
class Macro {
 public:
  bool function() const { return function_; }
  bool variadic() const { return variadic_; }
  // Function-like: the number of named parameters.
  uint32_t param_count() const { return param_count_; }
  std::string_view name() const { return {bytes() + holes_size(), name_size_}; }
  // Object-like: the replacement. Function-like: the body's bytes without
  // its parameters, with comments left out and line feeds made blanks.
  std::string_view text() const { return {bytes() + holes_size() + name_size_, text_size_}; }
  std::span<const Hole> holes() const { return {reinterpret_cast<const Hole*>(data_), hole_count_}; }

 private:
  friend class MacroTable;
  const char* bytes() const { return static_cast<const char*>(data_); }
  size_t holes_size() const { return size_t{hole_count_} * sizeof(Hole); }
  const void* data_ = nullptr;
  uint32_t name_size_ = 0;
  uint32_t text_size_ = 0;
  uint32_t hole_count_ = 0;
  // 2^30 parameters would take a #define of over 2 GB.
  uint32_t param_count_ : 30 = 0;
  uint32_t function_ : 1 = 0;
  uint32_t variadic_ : 1 = 0;
};
static_assert(sizeof(Macro) == 24, "a long table of macros holds one Macro per name");

// Macros by name. A macro's address stays the same while its name is
// defined, also across redefinitions, and names it in hide sets.
class MacroTable {
 public:
  MacroTable() = default;
  MacroTable(const MacroTable&) = delete;
  MacroTable& operator=(const MacroTable&) = delete;
  MacroTable(MacroTable&&) = default;
  MacroTable& operator=(MacroTable&&) = default;

  // Defines (or redefines) what `#define <arg>` names; `arg` is trimmed.
  // A parameter list that is closed but holds something other than
  // distinct names (and "..." last) defines nothing: the reason is
  // returned.
  std::optional<std::string> define(std::string_view arg);
  // Removes `name`, if defined.
  void undef(std::string_view name);
  // Every identifier of a text line is looked up once a macro is defined,
  // and most are no macro: an empty slot or a slot of another hash ends the
  // search without a look at an entry.
  const Macro* find(std::string_view name) const {
    if (live_ == 0) return nullptr;
    const uint64_t s = slots_[slot_of(name, hash_name(name))];
    return s == 0 ? nullptr : &entry(static_cast<uint32_t>(s) - 1);
  }
  bool empty() const { return live_ == 0; }
  // The bytes the table holds, about.
  size_t bytes() const {
    return block_bytes_ + entries_.size() * kEntriesPerChunk * sizeof(Macro) + slots_.size() * sizeof(uint64_t);
  }

  static uint32_t hash_name(std::string_view s) { return static_cast<uint32_t>(common::hash::bytes(s)); }

 private:
  static constexpr size_t kEntriesPerChunk = 1024;
  static constexpr size_t kBlockSize = 64 * 1024;
  Macro& entry(uint32_t index) { return entries_[index / kEntriesPerChunk][index % kEntriesPerChunk]; }
  const Macro& entry(uint32_t index) const { return entries_[index / kEntriesPerChunk][index % kEntriesPerChunk]; }
  // The slot of `name` (hash `hash`): its entry's or the empty one that
  // ends its run. Where `name` is not there, `free` (if given) gets the
  // slot a new entry takes: the run's first removed one, else that empty
  // one. Taking a removed slot again keeps a name that is defined and
  // undefined over and over from lengthening its own run.
  size_t slot_of(std::string_view name, uint32_t hash, size_t* free = nullptr) const {
    if (slots_.empty()) return 0;
    const size_t mask = slots_.size() - 1;
    size_t removed = slots_.size();
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const uint64_t s = slots_[i];
      if (s == 0) {
        if (free) *free = removed != slots_.size() ? removed : i;
        return i;
      }
      if (static_cast<uint32_t>(s) == kRemoved) {
        if (removed == slots_.size()) removed = i;
        continue;
      }
      if (static_cast<uint32_t>(s >> 32) != hash) continue;
      if (entry(static_cast<uint32_t>(s) - 1).name() == name) return i;
    }
  }
  void rehash(size_t size);
  // `size` bytes that stay put while the table lives, aligned for Hole.
  char* allocate(size_t size);

  // The hash of a name (high half) and its entry's number plus one (low
  // half); 0 is empty, a low half of kRemoved a name undefined.
  static constexpr uint32_t kRemoved = ~uint32_t{0};
  std::vector<uint64_t> slots_;
  size_t used_slots_ = 0;  // entries and removed
  size_t live_ = 0;
  // Entries in chunks, so that none moves as the table grows.
  std::vector<std::unique_ptr<Macro[]>> entries_;
  uint32_t entry_count_ = 0;
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t block_bytes_ = 0;
  char* block_ = nullptr;  // the block being filled
  size_t block_used_ = kBlockSize;
  // What define() reads a body into before its bytes go to a block.
  std::string text_;
  std::vector<Hole> holes_;
};

// The name that `#undef`, `#ifdef` and `#ifndef` name: the identifier the
// argument starts with, or else its first word.
std::string_view first_word(std::string_view arg);

// A byte of an identifier (or of the number that starts like one).
inline bool is_name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
// A name byte that may start a name: not a digit.
inline bool starts_name(char c) { return is_name_byte(c) && !(c >= '0' && c <= '9'); }
// The length of the run of name bytes `text` starts with.
inline size_t name_length(std::string_view text) {
  size_t n = 0;
  while (n < text.size() && is_name_byte(text[n])) ++n;
  return n;
}

}  // namespace preprocessor::macros
