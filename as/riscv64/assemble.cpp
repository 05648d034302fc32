#include "as/riscv64/assemble.h"

#include <cstring>

#include "as/elf.h"
#include "as/name_index.h"
#include "as/line.h"
#include "as/riscv64/encoder.h"
#include "as/riscv64/parser.h"
#include "as/section.h"
#include "as/symbol.h"

namespace as::riscv64::assemble {

using types::Directive;
using types::ParsedLine;
using Status = common::Result<void, std::string>;

namespace {

// ELF relocation type of each encoder relocation kind: R_RISCV_CALL_PLT,
// R_RISCV_PCREL_HI20, R_RISCV_PCREL_LO12_I, R_RISCV_BRANCH, R_RISCV_JAL.
constexpr uint32_t kRelocType[] = {19, 23, 24, 16, 17};
constexpr uint32_t kRelocAbs64 = 2;  // R_RISCV_64, for ".dword sym+off"

[[gnu::noinline]] common::Err<std::string> no_contents(const char* what, const section::Section& s) {
  return common::err(std::string(what) + " in section without contents: " + s.name);
}

// Bytes a data directive adds to the current section.
uint64_t data_size(const Directive& d) {
  switch (d.kind) {
    case Directive::Kind::String: return d.text.size() + 1;
    case Directive::Kind::Byte: return 1;
    case Directive::Kind::Half: return 2;
    case Directive::Kind::Word: return 4;
    case Directive::Kind::Dword: return 8;
    case Directive::Kind::Zero: return d.count;
    default: return 0;
  }
}

// The byte count of an alignment directive, or 0 for none.
common::Result<uint64_t, std::string> alignment(const Directive& d) {
  if (d.kind == Directive::Kind::Balign) return d.count;
  if (d.count >= 64) return common::err("invalid .align value: '" + std::to_string(d.count) + "'");
  return d.count == 0 ? uint64_t{0} : uint64_t{1} << d.count;
}

// Section switches, ".globl" names and alignment.
// Returns true when the directive was one of these.
common::Result<bool, std::string> layout_directive(const Directive& d, section::SectionManager& sections,
                                                   symbol::SymbolTable& symbols) {
  switch (d.kind) {
    case Directive::Kind::Text: sections.switch_to(".text"); return true;
    case Directive::Kind::Data: sections.switch_to(".data"); return true;
    case Directive::Kind::Bss: sections.switch_to(".bss"); return true;
    case Directive::Kind::Section: sections.switch_to(d.text); return true;
    case Directive::Kind::Global: symbols.add_global(d.text); return true;
    case Directive::Kind::Balign:
    case Directive::Kind::Align: {
      auto n = alignment(d);
      if (!n) return common::err(std::move(n.error()));
      const uint64_t pad = sections.current_section().padding_for(*n);
      if (auto s = section::check_growth(sections, pad); !s) return common::err(std::move(s.error()));
      sections.advance(pad);
      return true;
    }
    default: return false;
  }
}

// The bytes of a data directive (".dword sym" aside) in the current section.
Status write_data(const Directive& d, section::SectionManager& sections) {
  section::Section& sec = sections.current_section_mut();
  uint8_t bytes[8] = {};
  const uint8_t* src = bytes;
  size_t n = data_size(d);
  if (d.kind == Directive::Kind::Zero) {
    sec.advance(d.count);
    return {};
  }
  if (d.kind == Directive::Kind::String) {
    src = reinterpret_cast<const uint8_t*>(d.text.data());
    n = d.text.size();
  } else {
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint64_t>(d.value) >> (8 * i));
  }
  if (!sec.has_contents())
    for (size_t i = 0; i < n; ++i)
      if (src[i] != 0) return no_contents("non-zero data", sec);
  sec.emit_bytes(src, n);
  if (d.kind == Directive::Kind::String) {
    const uint8_t nul = 0;
    sec.emit_bytes(&nul, 1);
  }
  return {};
}

bool local_label(std::string_view name) { return name.size() >= 2 && name[0] == '.' && name[1] == 'L'; }

// What the symbol table is told, in line order. A branch can only be
// settled once every label is placed, so all of it waits for the end of
// the walk, which keeps symbols and relocations in the order of the text.
struct Step {
  enum class Kind : uint8_t { Define, PcrelLabel, Relocation, Branch };
  Kind kind = Kind::Define;
  encoder::RelocKind reloc = encoder::RelocKind::CallPlt;  // Branch: Branch or Jal
  bool internal = false;  // Relocation: against the ".Lpcrel_hi" label numbered `number`
  uint32_t r_type = 0;
  uint32_t section = 0;
  uint64_t offset = 0;     // Define: the label's offset; otherwise the patched word's
  std::string_view name;   // the symbol or label (a view into the text)
  std::string_view mnemonic;  // Branch: for its message
  int64_t addend = 0;
  uint64_t number = 0;     // PcrelLabel, internal Relocation
};

std::string pcrel_name(uint64_t n) { return ".Lpcrel_hi" + std::to_string(n); }

// The code generator writes the same few hundred instruction lines over and
// over ("\tld\tt0, -24(s0)"). A line whose words depend on its text alone
// (no symbol, no relocation) is kept here with its words, and the next
// occurrence of the same text is copied instead of read and encoded again.
class LineMemo {
 public:
  static constexpr size_t kMaxText = 38;
  // Distinct lines grow with the text (stack offsets, registers), so the
  // table does too: about a slot per 64 bytes of text, within bounds.
  explicit LineMemo(size_t text_size) {
    size_t slots = 4096;
    while (slots < text_size / 64 && slots < 65536) slots *= 2;
    entries_.resize(slots);
  }
  const uint32_t* find(std::string_view line, size_t& count) const {
    if (line.empty() || line.size() > kMaxText) return nullptr;
    const Entry& e = entries_[slot(line)];
    if (e.len != line.size() || !same_text(e.text, line)) return nullptr;
    count = e.count;
    return e.words;
  }
  void remember(std::string_view line, const encoder::EncodeResult& enc) {
    if (line.empty() || line.size() > kMaxText || enc.count > 2 || enc.reloc_count != 0 || enc.has_label) return;
    Entry& e = entries_[slot(line)];
    e.len = static_cast<uint8_t>(line.size());
    e.count = enc.count;
    std::memcpy(e.text, line.data(), line.size());
    std::memcpy(e.words, enc.words, sizeof e.words);
  }

 private:
  // Eight bytes at a time (the last eight overlapping), without a call:
  // nearly every line is at least that long.
  static bool same_text(const char* kept, std::string_view line) {
    const size_t n = line.size();
    if (n < 8) return std::memcmp(kept, line.data(), n) == 0;
    uint64_t a = 0, b = 0;
    for (size_t i = 0; i + 8 < n; i += 8) {
      std::memcpy(&a, kept + i, 8);
      std::memcpy(&b, line.data() + i, 8);
      if (a != b) return false;
    }
    std::memcpy(&a, kept + n - 8, 8);
    std::memcpy(&b, line.data() + n - 8, 8);
    return a == b;
  }
  struct Entry {
    uint8_t len = 0;  // 0: free
    uint8_t count = 0;
    char text[kMaxText];
    uint32_t words[2];
  };
  size_t slot(std::string_view line) const { return common::hash::bytes(line) & (entries_.size() - 1); }
  std::vector<Entry> entries_;
};

}  // namespace

common::Result<std::vector<uint8_t>, std::string> assemble(std::string_view text) {
  section::SectionManager sections(4);
  symbol::SymbolTable symbols;
  // About one label in twenty lines, as the code generator writes.
  encoder::LabelMap labels(text.size() / 400);
  std::vector<Step> steps;
  steps.reserve(text.size() / 128);
  // Machine code comes to about a third of the text that describes it;
  // room for it up front spares growing (and copying) ".text".
  sections.sections[0].data.reserve(text.size() / 3);

  // One walk over the text, line by line into one record: every byte is
  // written as its line is read, and branches are settled at the end.
  as::line::LineReader reader(text);
  std::string_view raw;
  ParsedLine line;
  std::string scratch;
  uint64_t pcrel_counter = 0;
  encoder::EncodeResult enc;
  uint8_t bytes[4 * encoder::kMaxWords];
  LineMemo memo(text.size());
  while (reader.next(raw)) {
    size_t count = 0;
    if (const uint32_t* words = memo.find(raw, count)) {
      section::Section& sec = sections.current_section_mut();
      if (!sec.has_contents()) return no_contents("instruction", sec);
      if (auto s = section::check_growth(sections, 4 * count); !s) return common::err(std::move(s.error()));
      for (size_t i = 0; i < count; ++i)
        for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<uint8_t>(words[i] >> (8 * b));
      sec.emit_bytes(bytes, 4 * count);
      continue;
    }
    if (auto s = parser::parse_line(raw, line, scratch); !s)
      return common::err("line " + std::to_string(reader.number) + ": " + s.error());
    const auto section = static_cast<uint32_t>(sections.current);
    switch (line.kind) {
      case ParsedLine::Kind::Label: {
        const uint64_t at = sections.current_offset();
        labels.set(line.name, {section, at});
        // Local ".L" labels get a symbol only when a relocation names one
        // (filled in below); the object leaves the others out anyway.
        if (!local_label(line.name)) {
          Step st;
          st.section = section;
          st.offset = at;
          st.name = line.name;
          steps.push_back(st);
        }
        break;
      }
      case ParsedLine::Kind::Instruction: {
        section::Section& sec = sections.current_section_mut();
        if (!sec.has_contents()) return no_contents("instruction", sec);
        const uint64_t start = sec.size();
        const uint64_t before = pcrel_counter;
        if (auto s = encoder::encode(encoder::lookup(line.name), line.name, line.operands.data(),
                                     line.operands.size(), nullptr, start, section, pcrel_counter, enc);
            !s)
          return common::err(std::move(s.error()));
        if (auto s = section::check_growth(sections, enc.size()); !s) return common::err(std::move(s.error()));
        if (enc.has_label) {
          Step st;
          st.kind = Step::Kind::PcrelLabel;
          st.section = section;
          st.offset = start;
          st.number = before;
          steps.push_back(st);
        }
        for (size_t i = 0; i < enc.reloc_count; ++i) {
          const encoder::PendingRelocation& r = enc.relocs[i];
          const bool branch = r.kind == encoder::RelocKind::Branch || r.kind == encoder::RelocKind::Jal;
          Step st{branch ? Step::Kind::Branch : Step::Kind::Relocation, r.kind, r.internal,
                  kRelocType[static_cast<size_t>(r.kind)], section, start + r.offset, r.symbol, line.name,
                  r.addend, before};
          steps.push_back(st);
        }
        enc.write_bytes(bytes);
        sec.emit_bytes(bytes, enc.size());
        memo.remember(raw, enc);
        break;
      }
      case ParsedLine::Kind::Directive: {
        const Directive& d = line.directive;
        auto laid = layout_directive(d, sections, symbols);
        if (!laid) return common::err(std::move(laid.error()));
        if (*laid) break;
        if (auto s = section::check_growth(sections, data_size(d)); !s) return common::err(std::move(s.error()));
        if (d.kind == Directive::Kind::Dword && !d.text.empty()) {
          // The address is the linker's to fill in; the addend travels in
          // the relocation and the bytes stay zero.
          section::Section& sec = sections.current_section_mut();
          if (!sec.has_contents()) return no_contents("relocation", sec);
          steps.push_back({Step::Kind::Relocation, {}, false, kRelocAbs64, section, sec.size(), d.text, {}, d.value});
          sec.advance(8);
          break;
        }
        if (auto s = write_data(d, sections); !s) return common::err(std::move(s.error()));
        break;
      }
      case ParsedLine::Kind::Empty: break;
    }
  }

  // Symbols and relocations in line order; a branch to a label of its own
  // section gets its offset, any other branch a relocation.
  for (const Step& st : steps) {
    switch (st.kind) {
      case Step::Kind::Define: symbols.define(st.name, st.section, st.offset); break;
      case Step::Kind::PcrelLabel: symbols.define(pcrel_name(st.number), st.section, st.offset); break;
      case Step::Kind::Relocation:
        if (st.internal)
          symbols.add_relocation(st.section, st.offset, pcrel_name(st.number), st.addend, st.r_type);
        else
          symbols.add_relocation(st.section, st.offset, st.name, st.addend, st.r_type);
        break;
      case Step::Kind::Branch: {
        const encoder::LabelPlace* p = labels.find(st.name);
        if (p == nullptr || p->section != st.section) {
          symbols.add_relocation(st.section, st.offset, st.name, st.addend, st.r_type);
          break;
        }
        uint32_t field = 0;
        if (auto s = encoder::branch_field(st.reloc, st.mnemonic, static_cast<int64_t>(p->offset - st.offset), field);
            !s)
          return common::err(std::move(s.error()));
        uint8_t* word = sections.sections[st.section].data.data() + st.offset;
        for (int b = 0; b < 4; ++b) word[b] |= static_cast<uint8_t>(field >> (8 * b));
        break;
      }
    }
  }
  steps = {};

  symbols.finalize();
  // The ".L" labels that a relocation or ".globl" names take their place now.
  for (symbol::SymbolEntry& s : symbols.symbols) {
    if (s.section) continue;
    if (const encoder::LabelPlace* p = labels.find(s.name)) {
      s.section = p->section;
      s.value = p->offset;
    }
  }
  return elf::write_elf(std::move(sections), symbols, elf::kRiscv64);
}

}  // namespace as::riscv64::assemble
