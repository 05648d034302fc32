// ELF64 little-endian relocatable object writer, shared by the three
// assemblers: they differ only in e_machine and e_flags, which each
// assembler keeps as its `kElf`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "as/section.h"
#include "as/symbol.h"
#include "common/result.h"
#include "common/spool.h"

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

// Writes the object front to back: into `out` alone, or, with a `sink`,
// handing the bytes on a piece at a time so that the object is never held
// whole.
struct ElfWriter {
  std::vector<uint8_t> out;  // the bytes not yet handed on
  common::spool::Spool* sink = nullptr;
  uint64_t sent = 0;
  // Once the sink fails to take a piece, the rest stays in `out`.
  bool sink_failed = false;

  static constexpr size_t kPiece = size_t{1} << 20;
  uint64_t size() const { return sent + out.size(); }
  void u8(uint8_t v) { out.push_back(v); }
  void u16(uint16_t v);
  void u32(uint32_t v);
  void u64(uint64_t v);
  void pad_to(uint64_t offset) { out.resize(offset - sent, 0); }
  // Hands the bytes on once there are a piece of them, or all of them.
  void drain(bool all = false) {
    if (sink == nullptr || sink_failed || (!all && out.size() < kPiece)) return;
    sink_failed = sink->append(std::string_view(reinterpret_cast<const char*>(out.data()), out.size())) != 0;
    if (sink_failed) return;
    sent += out.size();
    out.clear();
  }
  // Adds `n` bytes of `from`, from `at` on; returns 0 or the errno of the
  // read.
  int copy(const common::spool::Spool& from, uint64_t at, uint64_t n);
  void write_section_header(uint32_t name, uint32_t sh_type, uint64_t sh_flags, uint64_t sh_offset, uint64_t sh_size,
                            uint32_t sh_link, uint32_t sh_info, uint64_t sh_addralign, uint64_t sh_entsize);
};

// The object bytes. Besides the sections with contents (and every
// SHT_NOBITS section, or a section a symbol is defined in), the object
// carries an empty ".note.GNU-stack" so that the stack is not made
// executable, and one ".rela<name>" per section that has relocations.
// With a `sink` the bytes of an object of a piece or more go there and
// the vector comes back empty; a smaller object comes back in the vector. Fails
// only when spilled bytes cannot be read back or the sink cannot take them.
common::Result<std::vector<uint8_t>, std::string> write_elf(const section::SectionManager& sections,
                                                            const symbol::SymbolTable& symbols, ElfTarget target,
                                                            common::spool::Spool* sink = nullptr);

}  // namespace as::elf
