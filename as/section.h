// Output sections of an assembler run. Shared by the three assemblers: only
// the alignment of ".text" differs between targets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/result.h"
#include "common/spool.h"

namespace as::section {

constexpr uint32_t kShtProgbits = 1;
constexpr uint32_t kShtNobits = 8;
constexpr uint64_t kShfWrite = 1;
constexpr uint64_t kShfAlloc = 2;
constexpr uint64_t kShfExecinstr = 4;

// Sections with contents are held in memory and stay below 2 GiB, so every
// PC-relative field within one can reach across it.
constexpr uint64_t kMaxSectionSize = (uint64_t{1} << 31) - 1;

struct Section {
  std::string name;
  // Contents (none for SHT_NOBITS): the first `spilled` bytes are put aside
  // in the manager's spool, at `extents`; `data` holds the rest.
  std::vector<uint8_t> data;
  uint64_t spilled = 0;
  std::vector<std::pair<uint64_t, uint64_t>> extents;  // (spool offset, length), in order
  uint64_t reserved = 0;      // size of a SHT_NOBITS section
  uint64_t align = 8;         // raised by an alignment directive asking more
  uint64_t flags = kShfAlloc;
  uint32_t sh_type = kShtProgbits;

  static Section make(std::string name);
  bool has_contents() const { return sh_type != kShtNobits; }
  // Current length: the contents, or the reserved size of a section without them.
  uint64_t size() const { return has_contents() ? spilled + data.size() : reserved; }
  // Zero bytes that `align_to(n)` appends at the current size.
  uint64_t padding_for(uint64_t n) const;
  void align_to(uint64_t n);
  // A section without contents only grows: its bytes are zeros by definition.
  // Inline: the assemblers append every instruction through it.
  void emit_bytes(const uint8_t* bytes, size_t n) {
    if (!has_contents()) {
      reserved += n;
    } else {
      // An instruction is a few bytes: appending them one by one beats a
      // range insert with its copy call.
      for (size_t i = 0; i < n; ++i) data.push_back(bytes[i]);
    }
  }
  void advance(uint64_t n);
};

struct SectionManager {
  std::vector<Section> sections;
  size_t current = 0;

  // ".text" (alignment `text_align`), ".data", ".rodata", ".bss"; ".text" current.
  explicit SectionManager(uint64_t text_align = 16);

  void switch_to(std::string_view name);
  Section& current_section_mut() { return sections[current]; }
  const Section& current_section() const { return sections[current]; }
  uint64_t current_offset() const { return sections[current].size(); }
  void emit_bytes(const std::vector<uint8_t>& bytes) { sections[current].emit_bytes(bytes.data(), bytes.size()); }
  void advance(uint64_t n) { sections[current].advance(n); }
  // Empties every section (keeping them, their settings and storage) and
  // makes ".text" current again.
  void reset_data();

  // A long object is not held whole: once a section holds `spill_at`
  // bytes in memory they go to the spool, so a run keeps about the
  // function at hand (and less: a big function's bytes go out while it
  // is placed). Should the spool fail, the bytes stay in memory. They go
  // a spool step at a time: a larger buffer is memory that stays resident
  // under functions far smaller than it.
  void maybe_spill(size_t section) {
    if (sections[section].data.size() >= spill_at) spill(section);
  }
  void spill(size_t section);
  // Where spilled bytes are; each extent ends after a whole instruction
  // or directive, so no field spans two of them.
  common::spool::Spool& spool() { return spool_; }
  const common::spool::Spool& spool() const { return spool_; }
  uint64_t spill_at = common::spool::kStep;

 private:
  std::unordered_map<std::string, size_t> by_name_;
  common::spool::Spool spool_;
  bool spool_failed_ = false;
};

// The section name of a ".section" argument. GNU's form may give flags and
// a type after a comma (".note.GNU-stack,\"\",@progbits"); they are read
// past, and the section is made as any other.
std::string_view section_name(std::string_view arg);

// Growth of the current section by `n` bytes: contents are capped at
// `kMaxSectionSize`; a section without contents is only a size, so it may
// be as large as 64 bits count. "section {name} is too large" otherwise.
// Whether `n` more bytes fit in a section with contents.
inline bool fits(const Section& s, uint64_t n) {
  return s.has_contents() && n <= kMaxSectionSize && s.size() <= kMaxSectionSize - n;
}
common::Result<void, std::string> check_growth_slow(const SectionManager& sections, uint64_t n);
// Inline: the assemblers ask it for every instruction.
inline common::Result<void, std::string> check_growth(const SectionManager& sections, uint64_t n) {
  if (fits(sections.current_section(), n)) return {};
  return check_growth_slow(sections, n);
}

}  // namespace as::section
