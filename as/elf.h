// ELF64 little-endian relocatable object writer, shared by the three
// assemblers: they differ only in e_machine and e_flags, which each
// assembler keeps as its `kElf`.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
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
//
// Only a tail that is itself one of the table's names can be shared, so
// the table is told its names first (`expect`) and looks for those alone
// among the tails of what it holds: it keeps about its names, not a note
// per byte.
struct StringTable {
  std::vector<uint8_t> data{0};

  // Room for `names` expected names without growing.
  void reserve(size_t names);
  // A name that `add` will be given; the view must stay valid until then.
  void expect(std::string_view name);
  // The offset of `name`, an expected name, added when no place holds it.
  uint32_t add(std::string_view name);

 private:
  struct Entry {
    std::string_view name;
    uint64_t hash;
    uint32_t offset;  // kUnplaced until some place holds it
  };
  static constexpr uint32_t kUnplaced = UINT32_MAX;
  // The slot of the entry of a name with `hash` equal to `name`, or the
  // free slot where it would go (a slot holds the entry's number and bits
  // of its hash: common::hash::slot).
  uint32_t* find_slot(uint64_t hash, std::string_view name);
  // `size` slots, a power of two, holding the entries made so far.
  void rehash(size_t size);
  // Places the expected names that are tails of the string at `start`.
  void place_tails(size_t start, size_t len);
  std::vector<Entry> entries_;
  // Open addressing, a power of two of slots, at most half full.
  std::vector<uint32_t> slots_;
  // The first bytes and the lengths below 64 of the expected names.
  std::array<bool, 256> starts_{};
  uint64_t lengths_ = 0;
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

  static constexpr size_t kPiece = size_t{1} << 18;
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
  std::unique_ptr<uint8_t[]> buf;  // copy's, once it has been needed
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
