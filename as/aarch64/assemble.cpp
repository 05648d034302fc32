#include "as/aarch64/assemble.h"

#include <cstring>

#include "as/aarch64/encoder.h"
#include "as/aarch64/parser.h"
#include "as/elf.h"
#include "as/name_index.h"
#include "as/line.h"

namespace as::aarch64::assemble {

using Status = common::Result<void, std::string>;
using types::Directive;
using types::ParsedLine;

namespace {

// ELF relocation types by encoder kind (encoder::RelocKind).
constexpr uint32_t kElfType[] = {
    283,  // R_AARCH64_CALL26
    282,  // R_AARCH64_JUMP26
    275,  // R_AARCH64_ADR_PREL_PG_HI21
    277,  // R_AARCH64_ADD_ABS_LO12_NC
    286,  // R_AARCH64_LDST64_ABS_LO12_NC
    280,  // R_AARCH64_CONDBR19
    279,  // R_AARCH64_TSTBR14
    278,  // R_AARCH64_LDST8_ABS_LO12_NC
    284,  // R_AARCH64_LDST16_ABS_LO12_NC
    285,  // R_AARCH64_LDST32_ABS_LO12_NC
    257,  // R_AARCH64_ABS64: the driver's own, for ".xword sym"
};
constexpr uint8_t kAbs64 = 10;

[[gnu::noinline]] common::Err<std::string> fail(std::string msg) { return common::err(std::move(msg)); }

Status align(section::SectionManager& sections, uint64_t n) {
  const uint64_t pad = sections.current_section().padding_for(n);
  if (auto st = section::check_growth(sections, pad); !st) return st;
  sections.current_section_mut().advance(pad);
  return {};
}

// Bytes written to a section without contents must be zeros.
Status emit(section::SectionManager& sections, const uint8_t* bytes, size_t n) {
  section::Section& s = sections.current_section_mut();
  if (!s.has_contents())
    for (size_t i = 0; i < n; ++i)
      if (bytes[i] != 0) return fail("non-zero data in section without contents: " + s.name);
  s.emit_bytes(bytes, n);
  return {};
}

// The common case of placing an instruction: a section with contents and
// room left. False leaves the growth check and the write to the caller.
inline bool append_quickly(section::SectionManager& sections, const uint8_t* bytes, size_t n) {
  section::Section& s = sections.current_section_mut();
  if (!section::fits(s, n)) return false;
  s.data.insert(s.data.end(), bytes, bytes + n);
  return true;
}

}  // namespace

Status process_directive_pass1(const Directive& d, section::SectionManager& sections, symbol::SymbolTable& symbols) {
  using DK = Directive::Kind;
  switch (d.kind) {
    case DK::Text: sections.switch_to(".text"); return {};
    case DK::Data: sections.switch_to(".data"); return {};
    case DK::Bss: sections.switch_to(".bss"); return {};
    case DK::Section:
      // Every ".rodata..." variant (string and constant pools) goes to the one ".rodata".
      sections.switch_to(d.text.size() >= 7 && d.text.substr(0, 7) == ".rodata" ? std::string_view(".rodata") : d.text);
      return {};
    case DK::Global: symbols.add_global(d.text); return {};
    case DK::Balign: return align(sections, d.count);
    case DK::Align:
      if (d.count >= 63) return fail(".align exponent too large: " + std::to_string(d.count));
      return align(sections, uint64_t{1} << d.count);
    default: return {};
  }
}

Status process_directive_pass2(const Directive& d, section::SectionManager& sections, bool& wants_relocation) {
  using DK = Directive::Kind;
  wants_relocation = false;
  uint64_t size = 0;
  switch (d.kind) {
    case DK::String: {
      if (auto st = section::check_growth(sections, d.bytes.size() + 1); !st) return st;
      const uint8_t nul = 0;
      if (auto st = emit(sections, reinterpret_cast<const uint8_t*>(d.bytes.data()), d.bytes.size()); !st) return st;
      return emit(sections, &nul, 1);
    }
    case DK::Zero:
      if (auto st = section::check_growth(sections, d.count); !st) return st;
      sections.advance(d.count);
      return {};
    case DK::Byte: size = 1; break;
    case DK::Half: size = 2; break;
    case DK::Word: size = 4; break;
    case DK::Dword: size = 8; break;
    default: return {};
  }
  if (auto st = section::check_growth(sections, size); !st) return st;
  uint8_t bytes[8] = {};
  if (!d.text.empty()) {
    // The linker writes the address; the addend travels in the relocation.
    if (!sections.current_section().has_contents())
      return fail("relocation in section without contents: " + sections.current_section().name);
    wants_relocation = true;
  } else {
    for (uint64_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint64_t>(d.value) >> (8 * i));
  }
  return emit(sections, bytes, size);
}

namespace {

// What the symbol table is told, in line order: it is told at the end,
// once every label is placed, so that branches to later labels of the same
// section are settled without a relocation.
struct Step {
  enum class Kind : uint8_t { Define, Relocation, Branch };
  Kind kind;
  uint8_t reloc_kind;  // Relocation, Branch: the index into kElfType
  uint32_t section;
  uint32_t id;         // the name's number
  uint32_t line;       // Branch: for a message about its distance
  uint64_t offset;
  int64_t addend;
};

// Kept small: there is one per name of the run.
struct NameInfo {
  uint64_t offset = 0;
  uint32_t section = 0;
  uint32_t symbol = UINT32_MAX;
  bool defined = false;
  bool needed = false;  // named by a relocation or ".globl"
};

// Instruction lines seen before, by their text: the code generator repeats
// many lines (slot loads and stores, scratch arithmetic) over and over, and
// a line without a relocation encodes the same wherever it is. One entry
// per hash slot, the latest line kept: recent lines are the likely ones.
class LineMemo {
 public:
  struct Entry {
    std::string_view line;  // a view into the text being assembled
    uint8_t size = 0;
    uint8_t bytes[16];
  };
  LineMemo() : slots_(kSlots) {}
  const Entry* find(std::string_view line, uint64_t hash) const {
    const Entry& e = slots_[hash & (kSlots - 1)];
    return e.size != 0 && e.line == line ? &e : nullptr;
  }
  void add(std::string_view line, uint64_t hash, const uint8_t* bytes, size_t size) {
    Entry& e = slots_[hash & (kSlots - 1)];
    e.line = line;
    e.size = static_cast<uint8_t>(size);
    std::memcpy(e.bytes, bytes, size);
  }

 private:
  static constexpr size_t kSlots = 65536;
  std::vector<Entry> slots_;
};

class Run {
 public:
  explicit Run(std::string_view text) : text_(text), sections_(4), names_(text.size() / 256) {}
  common::Result<std::vector<uint8_t>, std::string> go();

 private:
  void encoding_error(size_t line, std::string message) {
    if (line >= error_line_) return;
    error_line_ = line;
    error_ = std::move(message);
  }
  uint32_t intern(std::string_view name) {
    const uint32_t id = names_.intern(name);
    if (id >= info_.size()) info_.resize(id + 1);
    return id;
  }
  bool unwritten_label(uint32_t id) const;
  size_t symbol_of(uint32_t id) {
    uint32_t& sym = info_[id].symbol;
    if (sym == UINT32_MAX) sym = static_cast<uint32_t>(symbols_.get_or_create(names_.name(id)));
    return sym;
  }
  void settle();

  std::string_view text_;
  section::SectionManager sections_;
  symbol::SymbolTable symbols_;
  name_index::NameIndex names_;
  std::vector<NameInfo> info_;
  std::vector<Step> steps_;
  std::vector<uint32_t> globals_;
  LineMemo memo_;
  size_t error_line_ = SIZE_MAX;
  std::string error_;
};

common::Result<std::vector<uint8_t>, std::string> Run::go() {
  // About one word of code per line of 20 bytes, and up to one label,
  // branch or relocation per line: room reserved ahead spares the copies
  // of growing; capacity never written costs no memory.
  sections_.sections[0].data.reserve(text_.size() / 4);
  steps_.reserve(text_.size() / 16);
  as::line::LineReader reader(text_);
  std::string_view raw;
  ParsedLine line;
  encoder::EncodeResult enc;
  while (reader.next(raw)) {
    const uint64_t hash = common::hash::bytes(raw);
    if (const LineMemo::Entry* m = memo_.find(raw, hash)) {
      if (append_quickly(sections_, m->bytes, m->size)) continue;
      if (auto st = section::check_growth(sections_, m->size); !st) return fail(std::move(st.error()));
      if (auto st = emit(sections_, m->bytes, m->size); !st) encoding_error(reader.number, std::move(st.error()));
      continue;
    }
    if (auto st = parser::parse_line(raw, line); !st)
      return fail("line " + std::to_string(reader.number) + ": " + st.error());
    const auto section = static_cast<uint32_t>(sections_.current);
    switch (line.kind) {
      case ParsedLine::Kind::Empty: break;
      case ParsedLine::Kind::Label: {
        const uint32_t id = intern(line.name);
        NameInfo& ni = info_[id];
        ni.section = section;
        ni.offset = sections_.current_offset();
        ni.defined = true;
        steps_.push_back({Step::Kind::Define, 0, section, id, 0, ni.offset, 0});
        break;
      }
      case ParsedLine::Kind::Instruction: {
        const uint64_t start = sections_.current_offset();
        if (auto st = encoder::encode(line.name, line.operands, line.count, nullptr, start, section, enc); !st) {
          // Later lines are still placed (and read), as if this one had
          // its size, so that an earlier line's problem can still win.
          encoding_error(reader.number, std::move(st.error()));
          if (auto g = section::check_growth(sections_, 16); !g) return fail(std::move(g.error()));
          sections_.advance(encoder::instruction_size(line.name, line.operands, line.count));
          break;
        }
        uint8_t bytes[16];
        for (size_t w = 0; w < enc.count; ++w)
          for (size_t b = 0; b < 4; ++b) bytes[4 * w + b] = static_cast<uint8_t>(enc.words[w] >> (8 * b));
        if (enc.has_relocation) {
          const encoder::PendingRelocation& p = enc.relocation;
          if (!sections_.current_section().has_contents()) {
            encoding_error(reader.number, "relocation in section without contents: " + sections_.current_section().name);
          }
          const uint32_t id = intern(p.symbol);
          if (enc.branch)
            steps_.push_back({Step::Kind::Branch, p.kind, section, id, static_cast<uint32_t>(reader.number),
                              start + p.offset, p.addend});
          else
            steps_.push_back({Step::Kind::Relocation, p.kind, section, id, 0, start + p.offset, p.addend});
        }
        // Growth is checked after the relocation's note: a section too
        // large ends the run whatever was noted.
        if (!append_quickly(sections_, bytes, enc.size())) {
          if (auto st = section::check_growth(sections_, enc.size()); !st) return fail(std::move(st.error()));
          if (auto st = emit(sections_, bytes, enc.size()); !st) {
            encoding_error(reader.number, std::move(st.error()));
            break;
          }
        }
        if (!enc.has_relocation) memo_.add(raw, hash, bytes, enc.size());
        break;
      }
      case ParsedLine::Kind::Directive: {
        const Directive& d = line.directive;
        if (d.kind == Directive::Kind::Global) {
          globals_.push_back(intern(d.text));
          break;
        }
        if (auto st = process_directive_pass1(d, sections_, symbols_); !st) return fail(std::move(st.error()));
        const uint64_t at = sections_.current_offset();
        bool wants_relocation = false;
        if (auto st = process_directive_pass2(d, sections_, wants_relocation); !st) {
          // A value that cannot be stored is a problem of writing; growth
          // beyond the limit stops the run.
          if (st.error().rfind("section ", 0) == 0) return fail(std::move(st.error()));
          encoding_error(reader.number, std::move(st.error()));
          break;
        }
        if (wants_relocation)
          steps_.push_back({Step::Kind::Relocation, kAbs64, static_cast<uint32_t>(sections_.current),
                            intern(d.text), 0, at, d.value});
        break;
      }
    }
  }
  settle();
  if (error_line_ != SIZE_MAX) return fail(std::move(error_));
  // Nothing but the object is needed from here on.
  steps_ = {};
  info_ = {};
  symbols_.finalize();
  return elf::write_elf(std::move(sections_), symbols_, elf::kAarch64);
}

bool Run::unwritten_label(uint32_t id) const {
  const NameInfo& ni = info_[id];
  if (ni.needed || !ni.defined) return false;
  const std::string_view name = names_.name(id);
  if (name.size() < 2 || name[0] != '.' || name[1] != 'L') return false;
  // A label keeps an otherwise empty section in the object.
  const section::Section& sec = sections_.sections[ni.section];
  return !sec.data.empty() || !sec.has_contents();
}

void Run::settle() {
  // A branch to a label of its own section is settled here; any other
  // branch, relocation or ".globl" makes its name a symbol.
  const auto settled = [&](const Step& s) {
    const NameInfo& t = info_[s.id];
    return t.defined && t.section == s.section && s.addend == 0;
  };
  for (uint32_t g : globals_) info_[g].needed = true;
  size_t relocations = 0;
  for (const Step& s : steps_)
    if (s.kind == Step::Kind::Relocation || (s.kind == Step::Kind::Branch && !settled(s))) {
      info_[s.id].needed = true;
      ++relocations;
    }
  symbols_.relocations.reserve(relocations);
  for (uint32_t g : globals_) symbols_.add_global(names_.name(g));
  size_t count = symbols_.globals.size();
  for (uint32_t id = 0; id < info_.size(); ++id) count += !unwritten_label(id);
  symbols_.reserve(count);
  for (const Step& s : steps_) {
    switch (s.kind) {
      case Step::Kind::Define:
        if (info_[s.id].symbol == UINT32_MAX && unwritten_label(s.id)) break;
        symbols_.define_at(symbol_of(s.id), s.section, s.offset);
        break;
      case Step::Kind::Relocation:
        symbols_.add_relocation_at(s.section, s.offset, symbol_of(s.id), s.addend, kElfType[s.reloc_kind]);
        break;
      case Step::Kind::Branch: {
        if (!settled(s)) {
          symbols_.add_relocation_at(s.section, s.offset, symbol_of(s.id), s.addend, kElfType[s.reloc_kind]);
          break;
        }
        uint8_t* field = sections_.sections[s.section].data.data() + s.offset;
        uint32_t word = 0;
        for (int i = 0; i < 4; ++i) word |= static_cast<uint32_t>(field[i]) << (8 * i);
        auto patched = encoder::patch_branch(word, static_cast<int64_t>(info_[s.id].offset - s.offset));
        if (!patched) {
          encoding_error(s.line, std::move(patched.error()));
          break;
        }
        for (int i = 0; i < 4; ++i) field[i] = static_cast<uint8_t>(*patched >> (8 * i));
        break;
      }
    }
  }
}

}  // namespace

common::Result<std::vector<uint8_t>, std::string> assemble(std::string_view text) { return Run(text).go(); }

}  // namespace as::aarch64::assemble
