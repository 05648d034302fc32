/*
 * Turns assembled sections, symbols and relocations into the bytes of a relocatable ELF64 object.
 * write_elf settles everything before it writes: which sections go in, their numbers, both string
 * tables and the symbol order. From those it computes every file offset, and a single
 * front-to-back pass through ElfWriter then has to land on exactly those offsets. So all names
 * must be in the string tables before the layout, and any change to the order of writing needs the
 * same change in the layout and in the section numbers. StringTable works in two phases, expected
 * names first and added names after, so that one name can share the tail of another.
 */
#include "as/elf.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <string>

#include "common/hash.h"

namespace as::elf {

namespace {

// tail_hash and place_tails must multiply by this same number, or the tails of a string would
// never match the expected names.
constexpr uint64_t kHashBase = 1099511628211ULL;

// Rounds up to a multiple of `a`, which need not be a power of two: 74 with 16 gives 89 / 16 * 16
// = 80. An alignment of 0 or 1 leaves `v` alone and avoids a division by zero.
uint64_t round_up(uint64_t v, uint64_t a) { return a <= 1 ? v : (v + a - 1) / a * a; }

constexpr uint32_t kShtSymtab = 2;
constexpr uint32_t kShtStrtab = 3;
constexpr uint32_t kShtRela = 4;
constexpr uint64_t kShfInfoLink = 0x40;
constexpr const char* kNoteGnuStack = ".note.GNU-stack";

// Holds just the symbol fields that vary; the other two, st_other and st_size, are written as
// zeros.
struct ElfSymbol {
  uint32_t name;
  uint8_t info;
  uint16_t shndx;
  uint64_t value;
};

// The hash of `name`, built from its end, so that the hashes of all tails
// of a string come one from the next.
uint64_t tail_hash(std::string_view name) {
  uint64_t h = 0;
  // The + 1 makes a zero byte count too. For "ab" the first step gives 99, which is the hash of
  // "b", and the second 99 * kHashBase + 98.
  for (size_t k = name.size(); k-- > 0;) h = h * kHashBase + static_cast<uint8_t>(name[k]) + 1;
  return h;
}

namespace slot = common::hash::slot;

// A hash's place among `mask` + 1 slots, and the bits of it a slot keeps.
size_t place_of(uint64_t hash, size_t mask) { return ((hash * 0x9E3779B97F4A7C15ULL) >> 32) & mask; }
// These are the low 32 bits of the product, while place_of takes bits from 32 up, so the tag and
// the place draw on different bits.
uint32_t tag_of(uint64_t hash) { return static_cast<uint32_t>(hash * 0x9E3779B97F4A7C15ULL); }

}  // namespace

uint32_t* StringTable::find_slot(uint64_t hash, std::string_view name) {
  // There must be slots already: `expect` makes them first, and `add` tests for an empty table
  // before it calls here.
  const size_t mask = slots_.size() - 1;
  // The walk ends because the table is at most half full, so a free slot is always met.
  for (size_t i = place_of(hash, mask);; i = (i + 1) & mask) {
    const uint32_t v = slots_[i];
    // A zero slot means free, so no entry may ever be stored as 0.
    if (v == 0) return &slots_[i];
    if (!slot::may_hold(v, tag_of(hash))) continue;
    const Entry& e = entries_[slot::number(v)];
    // The tag only rules entries out; the whole hash and then the name decide.
    if (e.hash == hash && e.name == name) return &slots_[i];
  }
}

void StringTable::rehash(size_t size) {
  std::vector<uint32_t> old(size, 0);
  // After the swap `slots_` is all zeros and `old` has the former slots. Each value moves over
  // unchanged, since neither the entry number nor the tag depends on the table's size. Pointers
  // that find_slot gave out before this are stale.
  old.swap(slots_);
  for (uint32_t v : old) {
    if (v == 0) continue;
    const Entry& e = entries_[slot::number(v)];
    *find_slot(e.hash, e.name) = v;
  }
}

void StringTable::reserve(size_t names) {
  entries_.reserve(names);
  // Starts from the present size, so the table never shrinks. For 40 names, 80 is more than 64 and
  // the size becomes 128.
  size_t size = std::max<size_t>(64, slots_.size());
  while (2 * names > size) size *= 2;
  if (size != slots_.size()) rehash(size);
}

void StringTable::expect(std::string_view name) {
  // Growing comes before the lookup, because a rehash would leave `at` dangling. The 33rd name
  // takes 64 slots to 128, as 2 * 33 is more than 64.
  if (2 * (entries_.size() + 1) > slots_.size()) rehash(std::max<size_t>(64, 2 * slots_.size()));
  const uint64_t h = tail_hash(name);
  uint32_t* at = find_slot(h, name);
  // A name expected twice keeps its one entry.
  if (*at != 0) return;
  entries_.push_back({name, h, kUnplaced});
  *at = slot::make(static_cast<uint32_t>(entries_.size() - 1), tag_of(h));
  // These two filters let place_tails pass over most lookups. The name "main" sets the flag for
  // 'm' and bit 4 of `lengths_`; lengths of 64 and up have no bit, so place_tails does not filter
  // by them.
  if (!name.empty()) starts_[static_cast<uint8_t>(name[0])] = true;
  if (name.size() < 64) lengths_ |= uint64_t{1} << name.size();
}

// Every tail of the new string is hashed once, from the shortest on; an
// expected name of the same hash is compared only while it has no place,
// so each is placed once, at the first place that holds it. A tail that no
// expected name starts or is as long as is not looked up.
void StringTable::place_tails(size_t start, size_t len) {
  const size_t mask = slots_.size() - 1;
  // Points into `data`, which must not grow while the loop runs.
  const auto* bytes = reinterpret_cast<const char*>(data.data()) + start;
  uint64_t h = 0;
  for (size_t k = len; k-- > 0;) {
    // Must stay the same step as in tail_hash, so that `h` is the hash of the tail that begins at
    // `k`.
    h = h * kHashBase + static_cast<uint8_t>(bytes[k]) + 1;
    const size_t n = len - k;
    if (!starts_[static_cast<uint8_t>(bytes[k])] || (n < 64 && (lengths_ >> n & 1) == 0)) continue;
    // Walks the whole run of used slots up to a free one. If `data` holds just its first NUL,
    // adding ".rela.text" at 1 also places an expected ".text" at 1 + 5 = 6.
    for (size_t i = place_of(h, mask); slots_[i] != 0; i = (i + 1) & mask) {
      if (!slot::may_hold(slots_[i], tag_of(h))) continue;
      Entry& e = entries_[slot::number(slots_[i])];
      if (e.hash == h && e.offset == kUnplaced && e.name == std::string_view(bytes + k, n))
        e.offset = static_cast<uint32_t>(start + k);
    }
  }
}

uint32_t StringTable::add(std::string_view name) {
  // The NUL that starts the table holds the empty name.
  if (name.empty()) return 0;
  uint32_t* at = slots_.empty() ? nullptr : find_slot(tail_hash(name), name);
  if (at == nullptr || *at == 0) {
    // Not expected: a scan of the table finds its place, if any.
    std::string pattern(name);
    // With the NUL in the pattern a match must end where a stored string ends, so "tex" is not
    // found inside ".text".
    pattern += '\0';
    const size_t found = std::string_view(reinterpret_cast<const char*>(data.data()), data.size()).find(pattern);
    expect(name);
    // Looked up afresh, since `expect` may have rehashed and has filled the slot.
    at = find_slot(tail_hash(name), name);
    if (found != std::string_view::npos) entries_[slot::number(*at)].offset = static_cast<uint32_t>(found);
  }
  Entry* e = &entries_[slot::number(*at)];
  // The name is appended only when no earlier string ended in it. place_tails then gets down to
  // the whole string, which is one of its own tails, and that is what sets `e->offset` for the
  // return.
  if (e->offset == kUnplaced) {
    const size_t off = data.size();
    data.insert(data.end(), name.begin(), name.end());
    data.push_back(0);
    place_tails(off, name.size());
  }
  return e->offset;
}

int ElfWriter::copy(const common::spool::Spool& from, uint64_t at, uint64_t n) {
  // Straight on to the sink, through a buffer nothing zeroes, made once
  // for all the pieces of the object.
  drain(true);
  // The drain above has sent the earlier bytes first, which keeps the object in order. If the sink
  // had failed, they stay in `out` and the new bytes join them below.
  if (sink != nullptr && !sink_failed) {
    if (!buf) buf.reset(new uint8_t[kPiece]);
    while (n != 0) {
      const uint64_t piece = std::min<uint64_t>(n, kPiece);
      if (int e = from.read(at, buf.get(), piece)) return e;
      if (sink->append(std::string_view(reinterpret_cast<const char*>(buf.get()), piece)) != 0) {
        // `at` and `n` have not moved past this piece, so it is read again below, into `out`, and
        // no byte is lost.
        sink_failed = true;
        break;
      }
      sent += piece;
      at += piece;
      n -= piece;
    }
  }
  // Without a sink this takes the whole range, after a failure the rest of it, and after a full
  // copy `n` is 0 and nothing is added.
  const size_t end = out.size();
  out.resize(end + n);
  return from.read(at, out.data() + end, n);
}

namespace {

// `v`'s low `n` bytes, least significant first, added to `out` at once.
void put_le(std::vector<uint8_t>& out, uint64_t v, int n) {
  // Room for 8 bytes, so `n` must not be more. The value 0x1234 with `n` 2 gives 34 12.
  uint8_t bytes[8];
  for (int i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
  out.insert(out.end(), bytes, bytes + n);
}

}  // namespace

void ElfWriter::u16(uint16_t v) { put_le(out, v, 2); }
void ElfWriter::u32(uint32_t v) { put_le(out, v, 4); }
void ElfWriter::u64(uint64_t v) { put_le(out, v, 8); }

void ElfWriter::write_section_header(uint32_t name, uint32_t sh_type, uint64_t sh_flags, uint64_t sh_offset,
                                     uint64_t sh_size, uint32_t sh_link, uint32_t sh_info, uint64_t sh_addralign,
                                     uint64_t sh_entsize) {
  u32(name);
  u32(sh_type);
  u64(sh_flags);
  // sh_addr is 0, as sections of a relocatable object have no address yet. The ten fields make 64
  // bytes, the size that the file header states.
  u64(0);
  u64(sh_offset);
  u64(sh_size);
  u32(sh_link);
  u32(sh_info);
  u64(sh_addralign);
  u64(sh_entsize);
}

common::Result<std::vector<uint8_t>, std::string> write_elf(const section::SectionManager& mgr,
                                                            const symbol::SymbolTable& table, ElfTarget target,
                                                            common::spool::Spool* sink) {
  const auto& secs = mgr.sections;

  // 1. Emitted sections. A section a label stands in is kept even when
  // empty, so that the label does not read as undefined.
  std::vector<bool> has_symbol(secs.size(), false);
  for (const auto& s : table.symbols)
    if (s.section && *s.section < secs.size()) has_symbol[*s.section] = true;
  std::vector<size_t> emitted;
  bool have_note = false;
  for (size_t i = 0; i < secs.size(); ++i) {
    if (secs[i].size() != 0 || !secs[i].has_contents() || has_symbol[i]) {
      emitted.push_back(i);
      // Only an emitted note counts. An empty one in the input that no label stands in is dropped,
      // and the writer's own takes its place.
      if (secs[i].name == kNoteGnuStack) have_note = true;
    }
  }
  // Numbers start at 1 because header 0 is the null section; a section left out keeps 0.
  std::vector<uint16_t> elf_index(secs.size(), 0);
  for (size_t k = 0; k < emitted.size(); ++k) elf_index[emitted[k]] = static_cast<uint16_t>(k + 1);

  // Relocations, grouped by the section they patch, each group in the
  // order they came: section i's are reloc_order[reloc_start[i]] up to
  // reloc_start[i + 1], one list of the exact size for all of them.
  std::vector<uint32_t> reloc_start(secs.size() + 1, 0);
  // Counts go one place to the right so that the running sum turns them into starts: with 2, 0 and
  // 1 relocations the list goes from 0, 2, 0, 1 to 0, 2, 2, 3.
  for (const auto& r : table.relocations) ++reloc_start[r.section + 1];
  for (size_t i = 0; i < secs.size(); ++i) reloc_start[i + 1] += reloc_start[i];
  std::vector<uint32_t> reloc_order(table.relocations.size());
  {
    // `next` is a copy of the starts that moves on as each group fills, which keeps the
    // relocations of a section in their order and `reloc_start` intact.
    std::vector<uint32_t> next(reloc_start.begin(), reloc_start.end() - 1);
    for (size_t r = 0; r < table.relocations.size(); ++r)
      reloc_order[next[table.relocations[r].section]++] = static_cast<uint32_t>(r);
  }
  const auto relocs_in = [&](size_t i) { return reloc_start[i + 1] - reloc_start[i]; };
  std::vector<size_t> rela_for;  // manager indices with a ".rela" section
  for (size_t i : emitted)
    if (relocs_in(i) != 0) rela_for.push_back(i);

  // These numbers must match the order of the headers written at the end. With 3 sections, an
  // added note and one rela section, the note is 4, the rela 5, .symtab 6, .strtab 7, .shstrtab 8,
  // and there are 9 headers.
  const uint32_t E = static_cast<uint32_t>(emitted.size());
  const uint32_t first_rela = E + 1 + (have_note ? 0 : 1);
  const uint32_t symtab_index = first_rela + static_cast<uint32_t>(rela_for.size());
  const uint32_t strtab_index = symtab_index + 1;
  const uint32_t shstrtab_index = symtab_index + 2;
  const uint32_t shnum = shstrtab_index + 1;

  // 2. Section names.
  StringTable shstr;
  std::vector<std::string> rela_names;
  for (size_t i : rela_for) rela_names.push_back(".rela" + secs[i].name);
  for (size_t i : emitted) shstr.expect(secs[i].name);
  for (std::string_view n : {kNoteGnuStack, ".symtab", ".strtab", ".shstrtab"}) shstr.expect(n);
  // Only after `rela_names` is complete: the table keeps views of these strings, and a growing
  // vector would move them.
  for (const std::string& n : rela_names) shstr.expect(n);
  std::vector<uint32_t> sec_name;
  for (size_t i : emitted) sec_name.push_back(shstr.add(secs[i].name));
  uint32_t note_name = have_note ? 0 : shstr.add(kNoteGnuStack);
  std::vector<uint32_t> rela_name;
  for (const std::string& n : rela_names) rela_name.push_back(shstr.add(n));
  uint32_t symtab_name = shstr.add(".symtab");
  uint32_t strtab_name = shstr.add(".strtab");
  uint32_t shstrtab_name = shstr.add(".shstrtab");

  // 3. Symbols: null, section symbols, locals, globals, undefined.
  std::vector<bool> referenced(table.symbols.size(), false);
  for (const auto& r : table.relocations) referenced[r.symbol] = true;
  // Each symbol's kind first, so that every list below is made at its
  // size: they are as long as the file has labels.
  enum Kind : uint8_t { kLeftOut, kLocal, kGlobal, kUndefined };
  std::vector<uint8_t> kind(table.symbols.size(), kLeftOut);
  size_t count[4] = {};
  for (size_t i = 0; i < table.symbols.size(); ++i) {
    const auto& s = table.symbols[i];
    // Having no section decides first, so a name in ".L" that is not defined still gets its
    // symbol.
    if (!s.section) kind[i] = kUndefined;
    else if (s.global || table.is_global_name(s.name)) kind[i] = kGlobal;
    else if (s.name.size() >= 2 && s.name.compare(0, 2, ".L") == 0 && !referenced[i]) continue;
    else kind[i] = kLocal;
    // Skipped for a ".L" label that no relocation uses, so that `written` counts just the symbols
    // that go out.
    ++count[kind[i]];
  }
  const size_t written = count[kLocal] + count[kGlobal] + count[kUndefined];
  std::vector<uint32_t> locals, globals, undefined;
  locals.reserve(count[kLocal]);
  globals.reserve(count[kGlobal]);
  undefined.reserve(count[kUndefined]);
  StringTable str;
  str.reserve(emitted.size() + written);
  // Section and symbol names are all expected before the first `add`, so that any string added can
  // place the others that are its tails.
  for (size_t i : emitted) str.expect(secs[i].name);
  for (size_t i = 0; i < table.symbols.size(); ++i) {
    if (kind[i] == kLeftOut) continue;
    (kind[i] == kLocal ? locals : kind[i] == kGlobal ? globals : undefined).push_back(static_cast<uint32_t>(i));
    str.expect(table.symbols[i].name);
  }
  kind = {};
  std::vector<ElfSymbol> syms;
  syms.reserve(1 + emitted.size() + written);
  syms.push_back({0, 0, 0, 0});
  // Section symbols follow the null symbol, so each has the same number in the symbol table as its
  // section has among the headers. The info 3 is a local symbol of type section.
  for (size_t k = 0; k < emitted.size(); ++k)
    syms.push_back({str.add(secs[emitted[k]].name), 3, static_cast<uint16_t>(k + 1), 0});
  // Goes from an index in `table.symbols` to one in the file. Labels left out keep 0, which no
  // relocation picks up because a referenced label is never left out.
  std::vector<uint32_t> sym_index(table.symbols.size(), 0);
  for (size_t i : locals) {
    const auto& s = table.symbols[i];
    sym_index[i] = static_cast<uint32_t>(syms.size());
    syms.push_back({str.add(s.name), 0, elf_index[*s.section], s.value});
  }
  // ELF wants all local symbols before the others, and the .symtab header gives this index as the
  // boundary.
  const uint32_t first_global = static_cast<uint32_t>(syms.size());
  for (size_t i : globals) {
    const auto& s = table.symbols[i];
    sym_index[i] = static_cast<uint32_t>(syms.size());
    // A global in the manager's section 0 is marked as a function (0x12), any other has no type
    // (0x10). The test is on the manager's index, not on the ELF one.
    syms.push_back({str.add(s.name), static_cast<uint8_t>(*s.section == 0 ? 0x12 : 0x10), elf_index[*s.section],
                    s.value});
  }
  for (size_t i : undefined) {
    sym_index[i] = static_cast<uint32_t>(syms.size());
    syms.push_back({str.add(table.symbols[i].name), 0x10, 0, 0});
  }

  // 5. Layout.
  uint64_t cursor = 64;
  std::vector<uint64_t> sec_offset, sec_size;
  for (size_t i : emitted) {
    const auto& s = secs[i];
    cursor = round_up(cursor, s.align == 0 ? 1 : s.align);
    sec_offset.push_back(cursor);
    sec_size.push_back(s.size());
    // A section without contents records its size but takes no room in the file. A 10-byte section
    // at 64 moves the cursor to 74, and a next one aligned to 8 starts at 80.
    cursor += s.has_contents() ? s.size() : 0;
  }
  const uint64_t note_offset = cursor;
  std::vector<uint64_t> rela_offset;
  for (size_t i : rela_for) {
    cursor = round_up(cursor, 8);
    rela_offset.push_back(cursor);
    // One entry is three 8-byte fields, 24 bytes.
    cursor += 24 * relocs_in(i);
  }
  const uint64_t symtab_offset = round_up(cursor, 8);
  // From here on no name may be added to either string table, since their sizes are now part of
  // the offsets.
  const uint64_t strtab_offset = symtab_offset + 24 * syms.size();
  const uint64_t shstrtab_offset = strtab_offset + str.data.size();
  const uint64_t shoff = round_up(shstrtab_offset + shstr.data.size(), 8);

  // 6. Write: into a buffer of the object's size made once, or a piece at
  // a time into the sink.
  ElfWriter w;
  w.sink = sink;
  w.out.reserve(sink ? 2 * ElfWriter::kPiece : shoff + 64 * shnum);
  // After the magic come 64-bit class, little-endian data and version 1.
  const uint8_t ident[16] = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  w.out.assign(ident, ident + 16);
  // Type 1 is a relocatable file. It has no entry point and no program headers, hence the zeros
  // below.
  w.u16(1);
  w.u16(target.machine);
  w.u32(1);
  w.u64(0);
  w.u64(0);
  w.u64(shoff);
  w.u32(target.flags);
  w.u16(64);
  w.u16(0);
  w.u16(0);
  w.u16(64);
  w.u16(static_cast<uint16_t>(shnum));
  w.u16(static_cast<uint16_t>(shstrtab_index));
  for (size_t k = 0; k < emitted.size(); ++k) {
    const auto& s = secs[emitted[k]];
    if (!s.has_contents()) continue;
    w.pad_to(sec_offset[k]);
    // The spooled extents go out ahead of the bytes still held in `s.data`.
    for (const auto& [at, n] : s.extents)
      if (int e = w.copy(mgr.spool(), at, n))
        return common::err("cannot read back the object's bytes: " + std::string(std::strerror(e)));
    w.out.insert(w.out.end(), s.data.begin(), s.data.end());
    w.drain();
  }
  for (size_t k = 0; k < rela_for.size(); ++k) {
    w.pad_to(rela_offset[k]);
    for (uint32_t at = reloc_start[rela_for[k]]; at < reloc_start[rela_for[k] + 1]; ++at) {
      const auto& rel = table.relocations[reloc_order[at]];
      w.u64(rel.offset);
      // The symbol's number fills the upper 32 bits and the type the lower: symbol 5 with type 2
      // gives 0x500000002.
      w.u64(static_cast<uint64_t>(sym_index[rel.symbol]) << 32 | rel.r_type);
      w.u64(static_cast<uint64_t>(rel.addend));
      w.drain();
    }
  }
  w.pad_to(symtab_offset);
  for (const auto& s : syms) {
    w.u32(s.name);
    w.u8(s.info);
    w.u8(0);
    w.u16(s.shndx);
    w.u64(s.value);
    w.u64(0);
    w.drain();
  }
  // The headers use the offsets computed above, so a difference here would mean that they point at
  // the wrong bytes.
  assert(w.size() == strtab_offset);
  w.out.insert(w.out.end(), str.data.begin(), str.data.end());
  w.drain();
  assert(w.size() == shstrtab_offset);
  w.out.insert(w.out.end(), shstr.data.begin(), shstr.data.end());
  w.pad_to(shoff);

  w.write_section_header(0, 0, 0, 0, 0, 0, 0, 0, 0);
  for (size_t k = 0; k < emitted.size(); ++k) {
    const auto& s = secs[emitted[k]];
    // The order of `emitted` must be kept, as symbols and relocation sections refer to these
    // headers by number.
    w.write_section_header(sec_name[k], s.sh_type, s.flags, s.has_contents() ? sec_offset[k] : 0, sec_size[k], 0,
                           0, s.align, 0);
  }
  if (!have_note) w.write_section_header(note_name, section::kShtProgbits, 0, note_offset, 0, 0, 0, 1, 0);
  for (size_t k = 0; k < rela_for.size(); ++k) {
    // sh_link names the symbol table and sh_info the section to patch; the flag says that sh_info
    // holds a section number.
    w.write_section_header(rela_name[k], kShtRela, kShfInfoLink, rela_offset[k], 24 * relocs_in(rela_for[k]),
                           symtab_index, elf_index[rela_for[k]], 8, 24);
  }
  w.write_section_header(symtab_name, kShtSymtab, 0, symtab_offset, 24 * syms.size(), strtab_index, first_global, 8,
                         24);
  w.write_section_header(strtab_name, kShtStrtab, 0, strtab_offset, str.data.size(), 0, 0, 1, 0);
  w.write_section_header(shstrtab_name, kShtStrtab, 0, shstrtab_offset, shstr.data.size(), 0, 0, 1, 0);
  // An object that never reached a piece's size stays in the vector.
  if (w.sent != 0) w.drain(true);
  // `w.out` is a member and not a local variable, so without the move the whole object would be
  // copied.
  return std::move(w.out);
}

}  // namespace as::elf
