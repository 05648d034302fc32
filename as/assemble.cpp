#include "as/assemble.h"

#include <cstring>

#include "as/elf.h"
#include "as/parser.h"

namespace as {

common::Result<std::vector<uint8_t>, std::string> assemble(std::string_view text) {
  return assembler::assemble(text);
}

namespace assembler {

using types::DirectiveView;
using types::ParsedLineView;
using Status = common::Result<void, std::string>;

namespace {

// ELF relocation type of an encoder relocation kind: R_X86_64_PC32 (2) for
// RIP-relative data, R_X86_64_PLT32 (4) for branch and call targets.
uint32_t elf_reloc_type(uint8_t kind) { return static_cast<uint32_t>(kind) * 2 + 2; }
// The encoder's relocation of a jmp/jcc/call field: kind 1, addend -4.
constexpr uint8_t kBranchKind = 1;
constexpr int64_t kBranchAddend = -4;
// An absolute 64-bit address in data.
constexpr uint32_t kRelocAbs64 = 1;  // R_X86_64_64

// Growth of the current section by `n` bytes. Contents are capped (they
// are held in memory and addressed with 32-bit displacements); a section
// without contents is only a size, so it may be as large as 64 bits count.
[[gnu::noinline]] common::Err<std::string> too_large(const section::Section& s) {
  return common::err("section " + s.name + " is too large");
}

Status check_growth(const section::SectionManager& sections, uint64_t n) {
  const section::Section& s = sections.current_section();
  const uint64_t limit = s.has_contents() ? kMaxSectionSize : UINT64_MAX;
  if (n > limit || s.size() > limit - n) return too_large(s);
  return {};
}

Status align(section::SectionManager& sections, uint64_t n) {
  uint64_t pad = sections.current_section().padding_for(n);
  if (auto s = check_growth(sections, pad); !s) return s;
  sections.current_section_mut().advance(pad);
  return {};
}

// A section without contents holds zeros only; anything else would be lost.
Status check_storable(const section::SectionManager& sections, const uint8_t* bytes, size_t n) {
  const section::Section& s = sections.current_section();
  if (s.has_contents()) return {};
  for (size_t i = 0; i < n; ++i)
    if (bytes[i] != 0) return common::err("non-zero data in section without contents: " + s.name);
  return {};
}

uint64_t data_size(const DirectiveView& d) {
  switch (d.kind) {
    case DirectiveView::Kind::String: return d.text.size() + 1;
    case DirectiveView::Kind::Byte: return 1;
    case DirectiveView::Kind::Value: return 2;
    case DirectiveView::Kind::Long: return 4;
    case DirectiveView::Kind::Quad: return 8;
    case DirectiveView::Kind::Zero: return d.count;
    default: return 0;
  }
}

// What is known of a numbered name: where its label stands (a later
// definition replaces an earlier one), and its symbol once it has one.
struct NameInfo {
  encoder::LabelPlace place;
  bool defined = false;
  size_t symbol = SIZE_MAX;
};

}  // namespace

Status process_directive_pass1(const DirectiveView& d, section::SectionManager& sections,
                               symbol::SymbolTable& symbols) {
  switch (d.kind) {
    case DirectiveView::Kind::Text: sections.switch_to(".text"); return {};
    case DirectiveView::Kind::Data: sections.switch_to(".data"); return {};
    case DirectiveView::Kind::Bss: sections.switch_to(".bss"); return {};
    case DirectiveView::Kind::Section: sections.switch_to(d.text); return {};
    case DirectiveView::Kind::Global: symbols.add_global(d.text); return {};
    case DirectiveView::Kind::Align: return align(sections, d.count);
    default: return check_growth(sections, data_size(d));
  }
}

Status process_directive_pass2(const DirectiveView& d, section::SectionManager& sections,
                               std::deque<SymbolStep>& steps) {
  section::Section& sec = sections.current_section_mut();
  switch (d.kind) {
    case DirectiveView::Kind::Zero: sec.advance(d.count); return {};
    case DirectiveView::Kind::String: {
      const auto* bytes = reinterpret_cast<const uint8_t*>(d.text.data());
      const uint8_t nul = 0;
      Status st = check_storable(sections, bytes, d.text.size());
      sec.emit_bytes(bytes, d.text.size());
      sec.emit_bytes(&nul, 1);
      return st;
    }
    case DirectiveView::Kind::Byte:
    case DirectiveView::Kind::Value:
    case DirectiveView::Kind::Long:
    case DirectiveView::Kind::Quad: {
      uint8_t bytes[8] = {};
      const uint64_t n = data_size(d);
      Status st;
      if (d.kind == DirectiveView::Kind::Quad && !d.text.empty()) {
        // The address is filled in at link time (R_X86_64_64); the addend
        // travels in the relocation and the bytes stay zero.
        if (!sec.has_contents()) st = common::err("relocation in section without contents: " + sec.name);
        steps.push_back({SymbolStep::Kind::Relocation, kRelocAbs64, sections.current, sec.size(), d.value, d.text});
      } else {
        const uint64_t v = static_cast<uint64_t>(d.value);
        for (uint64_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
        st = check_storable(sections, bytes, n);
      }
      sec.emit_bytes(bytes, n);
      return st;
    }
    default: return {};
  }
}

common::Result<std::vector<uint8_t>, std::string> assemble(std::string_view text) {
  section::SectionManager sections;
  symbol::SymbolTable symbols;
  // The code generator writes a label or a branch every few hundred bytes.
  name_index::NameIndex names(text.size() / 256);
  std::vector<NameInfo> info;
  std::deque<SymbolStep> steps;
  // Machine code comes to about a quarter of the text that describes it.
  // Reserving a third of the text for ".text" up front spares growing it,
  // and copying it each time; capacity that is never written costs no
  // memory.
  sections.current_section_mut().data.reserve(text.size() / 3);

  // One walk over the text runs both passes line by line: each line is
  // sized and checked (pass 1), then written (pass 2). Holding no parsed
  // lines keeps memory to the size of the object. The errors come out as
  // if the passes ran one after the other: a bad line anywhere first, then
  // the first sizing problem, then the first problem with writing.
  std::string sizing_problem, writing_problem;
  bool sizing_failed = false, writing_failed = false;
  parser::LineReader reader(text);
  std::string_view raw;
  ParsedLineView line;
  std::string scratch;
  encoder::Encoded enc;
  // A problem of each kind is kept only when it is the first of its kind.
  const auto sizing = [&](Status& st) {
    if (st) return true;
    sizing_failed = true;
    sizing_problem = std::move(st.error());
    return false;
  };
  const auto writing = [&](Status& st) {
    if (st || writing_failed) return;
    writing_failed = true;
    writing_problem = std::move(st.error());
  };
  // Instruction bytes for a section with contents gather here and join the
  // section a block at a time: appending each instruction's few bytes to
  // the section costs more than the encoding. Only instructions add to the
  // block, and every other line sends it on first, so the section is exact
  // whenever anything else looks at it.
  constexpr size_t kBlock = 4096;
  uint8_t block[kBlock + sizeof enc.bytes];
  size_t blocked = 0;
  const auto send_block = [&] {
    if (blocked == 0) return;
    std::vector<uint8_t>& data = sections.current_section_mut().data;
    data.insert(data.end(), block, block + blocked);
    blocked = 0;
  };
  while (reader.next(raw)) {
    if (auto st = parser::parse_line(raw, line, scratch, reader.terminated); !st)
      return common::err("line " + std::to_string(reader.number) + ": " + st.error());
    if (sizing_failed) continue;
    if (line.kind != ParsedLineView::Kind::Instruction) send_block();
    switch (line.kind) {
      case ParsedLineView::Kind::Label: {
        const encoder::LabelPlace place{sections.current, sections.current_offset()};
        const uint32_t id = names.intern(line.name);
        if (id >= info.size()) info.resize(id + 1);
        info[id].place = place;
        info[id].defined = true;
        steps.push_back({SymbolStep::Kind::Define, 0, place.section, place.offset, 0, line.name, id});
        break;
      }
      case ParsedLineView::Kind::Instruction: {
        const section::Section& cur = sections.current_section();
        const uint64_t start = cur.size() + blocked;
        if (auto st = encoder::encode_into(line.mnemonic, line.operands, nullptr, start, sections.current, enc);
            !sizing(st))
          break;
        // An instruction (at most 16 bytes) going into a section with
        // contents and room to spare can fail neither check.
        if (!cur.has_contents() || start > kMaxSectionSize - sizeof enc.bytes) {
          send_block();
          if (auto st = check_growth(sections, enc.size); !sizing(st)) break;
          if (auto st = check_storable(sections, enc.bytes, enc.size); !st) writing(st);
        }
        if (enc.has_relocation) {
          const uint32_t id = names.intern(enc.symbol);
          if (enc.kind == kBranchKind)
            steps.push_back({SymbolStep::Kind::Branch, elf_reloc_type(enc.kind), sections.current,
                             start + enc.reloc_offset, static_cast<int64_t>(start + enc.size), enc.symbol, id});
          else
            steps.push_back({SymbolStep::Kind::Relocation, elf_reloc_type(enc.kind), sections.current,
                             start + enc.reloc_offset, enc.addend, enc.symbol, id});
        }
        if (cur.has_contents()) {
          std::memcpy(block + blocked, enc.bytes, sizeof enc.bytes);  // all 16: one fixed-size copy
          blocked += enc.size;
          if (blocked >= kBlock) send_block();
        } else {
          sections.current_section_mut().emit_bytes(enc.bytes, enc.size);
        }
        break;
      }
      case ParsedLineView::Kind::Directive: {
        auto st = process_directive_pass1(line.directive, sections, symbols);
        if (!sizing(st)) break;
        auto written = process_directive_pass2(line.directive, sections, steps);
        writing(written);
        break;
      }
      case ParsedLineView::Kind::Empty: break;
    }
  }
  send_block();
  if (sizing_failed) return common::err(std::move(sizing_problem));
  if (writing_failed) return common::err(std::move(writing_problem));

  // The symbol table in line order; a branch to a label of its own section
  // gets its displacement, any other branch a relocation. A name's symbol
  // is looked up (or created) once, when the replay first meets it, which
  // is where the table would create it anyway.
  info.resize(names.size());
  symbols.reserve(names.size() + symbols.globals.size());
  const auto symbol_of = [&](const SymbolStep& s) {
    uint32_t id = s.id;
    if (id == name_index::NameIndex::kNone) {  // a step of a data directive
      id = names.intern(s.name);
      if (id >= info.size()) info.resize(id + 1);
    }
    size_t& sym = info[id].symbol;
    if (sym == SIZE_MAX) sym = symbols.get_or_create(s.name);
    return sym;
  };
  for (const SymbolStep& s : steps) {
    switch (s.kind) {
      case SymbolStep::Kind::Define: symbols.define_at(symbol_of(s), s.section, s.offset); break;
      case SymbolStep::Kind::Relocation:
        symbols.add_relocation_at(s.section, s.offset, symbol_of(s), s.addend, s.r_type);
        break;
      case SymbolStep::Kind::Branch: {
        const NameInfo& target = info[s.id];
        if (target.defined && target.place.section == s.section) {
          const int64_t rel = static_cast<int64_t>(target.place.offset) - s.addend;
          uint8_t* field = sections.sections[s.section].data.data() + s.offset;
          for (int i = 0; i < 4; ++i) field[i] = static_cast<uint8_t>(static_cast<uint64_t>(rel) >> (8 * i));
        } else {
          symbols.add_relocation_at(s.section, s.offset, symbol_of(s), kBranchAddend, s.r_type);
        }
        break;
      }
    }
  }

  symbols.finalize();
  return elf::write_elf(sections, symbols);
}

}  // namespace assembler
}  // namespace as
