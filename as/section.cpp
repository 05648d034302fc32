/*
 * Holds the output sections of a run and tracks which one is current. Bytes and padding go to the
 * current section, and a section without contents only counts its size. Nothing that grows a
 * section checks the size limit, so callers ask for the growth check first. Spilling moves bytes
 * from memory to the spool without changing a section's size, so offsets into it stay valid.
 */
#include "as/section.h"

#include <algorithm>

namespace as::section {

Section Section::make(std::string name) {
  Section s;
  s.name = std::move(name);
  return s;
}

uint64_t Section::padding_for(uint64_t n) const {
  // Also keeps a zero `n` away from the modulo below. At size 10, `n` = 8 leaves 2 over and gives
  // 6.
  if (n <= 1) return 0;
  uint64_t len = size();
  uint64_t rem = len % n;
  return rem == 0 ? 0 : n - rem;
}

void Section::align_to(uint64_t n) { advance(padding_for(n)); }

void Section::advance(uint64_t n) {
  if (has_contents()) data.resize(data.size() + n, 0);
  else reserved += n;
}

SectionManager::SectionManager(uint64_t text_align) {
  Section text = Section::make(".text");
  text.align = text_align;
  text.flags = kShfAlloc | kShfExecinstr;
  Section data = Section::make(".data");
  data.flags = kShfWrite | kShfAlloc;
  Section rodata = Section::make(".rodata");
  Section bss = Section::make(".bss");
  bss.flags = kShfWrite | kShfAlloc;
  bss.sh_type = kShtNobits;
  // `switch_to` relies on this order: it selects these four by fixed index.
  sections = {std::move(text), std::move(data), std::move(rodata), std::move(bss)};
  for (size_t i = 0; i < sections.size(); ++i) by_name_.emplace(sections[i].name, i);
}

void SectionManager::switch_to(std::string_view name) {
  if (name == "text" || name == ".text") { current = 0; return; }
  if (name == "data" || name == ".data") { current = 1; return; }
  if (name == ".rodata") { current = 2; return; }
  if (name == "bss" || name == ".bss") { current = 3; return; }
  // The first section, in creation order, named `name` or "." + `name`.
  size_t best = sections.size();
  if (auto it = by_name_.find(std::string(name)); it != by_name_.end()) best = it->second;
  // With both "x" and ".x" present, the lower index wins.
  if (auto it = by_name_.find("." + std::string(name)); it != by_name_.end() && it->second < best) best = it->second;
  if (best < sections.size()) {
    current = best;
    return;
  }
  sections.push_back(Section::make(std::string(name)));
  current = sections.size() - 1;
  by_name_.emplace(std::string(name), current);
}

std::string_view section_name(std::string_view arg) {
  std::string_view name = arg.substr(0, arg.find(','));
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  return name;
}

void SectionManager::reset_data() {
  // Sections stay in place, so the indexes in `by_name_` still hold.
  for (Section& s : sections) {
    s.data.clear();
    s.spilled = 0;
    s.extents.clear();
    s.reserved = 0;
  }
  current = 0;
}

void SectionManager::spill(size_t section) {
  Section& s = sections[section];
  if (spool_failed_ || !s.has_contents() || s.data.empty()) return;
  // Taken before the append: the new extent starts at the spool's old end.
  const uint64_t at = spool_.size();
  if (spool_.append(std::string_view(reinterpret_cast<const char*>(s.data.data()), s.data.size())) != 0) {
    // After one failure no section is spilled again.
    spool_failed_ = true;
    return;
  }
  s.extents.emplace_back(at, s.data.size());
  s.spilled += s.data.size();
  s.data.clear();
}

[[gnu::noinline]] static common::Err<std::string> too_large(const Section& s) {
  return common::err("section " + s.name + " is too large");
}

common::Result<void, std::string> check_growth_slow(const SectionManager& sections, uint64_t n) {
  const Section& s = sections.current_section();
  const uint64_t limit = s.has_contents() ? kMaxSectionSize : UINT64_MAX;
  // Testing `n` first keeps `limit - n` from wrapping, and no sum is formed that could overflow.
  if (n > limit || s.size() > limit - n) return too_large(s);
  return {};
}

}  // namespace as::section
