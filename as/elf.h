// ELF64 little-endian relocatable object writer, shared by the three
// assemblers: they differ only in e_machine and e_flags, which each
// assembler keeps as its `kElf`.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "as/section.h"
#include "as/symbol.h"

namespace as::elf {

struct ElfTarget {
  uint16_t machine;
  uint32_t flags;
};

// One string table. A name that is the tail of an earlier one shares its
// bytes; the offset is the first place in the table holding name + NUL.
struct StringTable {
  std::vector<uint8_t> data{0};

  StringTable();
  uint32_t add(std::string_view name);

 private:
  void index_suffixes(size_t start, size_t len);
  // Hash of every suffix recorded so far -> the first and last of their
  // offsets. Every offset of the table starts exactly one suffix, so the
  // offsets of one hash are chained through `next_` (indexed by offset), in
  // table order, without a list of their own.
  // An open-addressed table (a power of two of slots, at most half full):
  // a node-based map cost an allocation per suffix.
  struct Chain {
    uint64_t hash;
    uint32_t first, last;  // first == kEnd: a free slot
  };
  static constexpr uint32_t kEnd = UINT32_MAX;
  Chain* find_slot(uint64_t hash);
  void grow();
  std::vector<Chain> suffixes_;
  size_t used_ = 0;
  std::vector<uint32_t> next_;
  std::vector<uint64_t> hashes_;  // scratch of `index_suffixes`
};

struct ElfWriter {
  std::vector<uint8_t> out;

  void u8(uint8_t v) { out.push_back(v); }
  void u16(uint16_t v);
  void u32(uint32_t v);
  void u64(uint64_t v);
  void pad_to(uint64_t offset) { out.resize(offset, 0); }
  void write_section_header(uint32_t name, uint32_t sh_type, uint64_t sh_flags, uint64_t sh_offset, uint64_t sh_size,
                            uint32_t sh_link, uint32_t sh_info, uint64_t sh_addralign, uint64_t sh_entsize);
};

// The object bytes. Besides the sections with contents (and every
// SHT_NOBITS section, or a section a symbol is defined in), the object
// carries an empty ".note.GNU-stack" so that the stack is not made
// executable, and one ".rela<name>" per section that has relocations.
std::vector<uint8_t> write_elf(const section::SectionManager& sections, const symbol::SymbolTable& symbols,
                               ElfTarget target);
// The same object from sections that are no longer needed: the bytes of the
// first section are moved up in place to become the object, not copied.
std::vector<uint8_t> write_elf(section::SectionManager&& sections, const symbol::SymbolTable& symbols,
                               ElfTarget target);

}  // namespace as::elf
