#include "as/riscv64/assemble.h"

#include "as/assemble.h"
#include "as/elf.h"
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

// Sections with contents are held in memory; like the x86-64 assembler's,
// they stay below 2 GiB. A section without contents is only a size.
[[gnu::noinline]] common::Err<std::string> too_large(const section::Section& s) {
  return common::err("section " + s.name + " is too large");
}
[[gnu::noinline]] common::Err<std::string> no_contents(const char* what, const section::Section& s) {
  return common::err(std::string(what) + " in section without contents: " + s.name);
}

Status check_growth(const section::SectionManager& sections, uint64_t n) {
  const section::Section& s = sections.current_section();
  const uint64_t limit = s.has_contents() ? as::assembler::kMaxSectionSize : UINT64_MAX;
  if (n > limit || s.size() > limit - n) return too_large(s);
  return {};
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

// Section switches, ".globl" names and alignment: the same in both passes.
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
      if (auto s = check_growth(sections, pad); !s) return common::err(std::move(s.error()));
      sections.advance(pad);
      return true;
    }
    default: return false;
  }
}

Status write_data(const Directive& d, section::SectionManager& sections, symbol::SymbolTable& symbols) {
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
  } else if (d.kind == Directive::Kind::Dword && !d.text.empty()) {
    // The address is the linker's to fill in; the addend travels in the
    // relocation and the bytes stay zero.
    if (!sec.has_contents()) return no_contents("relocation", sec);
    symbols.add_relocation(sections.current, sec.size(), d.text, d.value, kRelocAbs64);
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

// A directive in pass 1 (`write` false: room for its data) or pass 2.
Status directive_step(const Directive& d, bool write, section::SectionManager& sections,
                      symbol::SymbolTable& symbols) {
  auto laid = layout_directive(d, sections, symbols);
  if (!laid) return common::err(std::move(laid.error()));
  if (*laid) return {};
  if (write) return write_data(d, sections, symbols);
  if (auto s = check_growth(sections, data_size(d)); !s) return s;
  sections.advance(data_size(d));
  return {};
}

bool local_label(std::string_view name) { return name.size() >= 2 && name[0] == '.' && name[1] == 'L'; }

}  // namespace

common::Result<std::vector<uint8_t>, std::string> assemble(std::string_view text) {
  auto parsed = parser::parse(text);
  if (!parsed) return common::err(std::move(parsed.error()));
  types::Program& prog = *parsed;

  section::SectionManager sections(4);
  symbol::SymbolTable symbols;
  encoder::LabelMap labels(prog.lines.size() / 8);

  // Pass 1: every label's place, from the size of every instruction.
  for (ParsedLine& line : prog.lines) {
    switch (line.kind) {
      case ParsedLine::Kind::Label: labels.set(line.name, {sections.current, sections.current_offset()}); break;
      case ParsedLine::Kind::Instruction: {
        line.op = encoder::lookup(line.name);
        auto n = encoder::instruction_size(line.op, prog.operands_of(line), line.op_count);
        if (!n) return common::err(std::move(n.error()));
        if (!sections.current_section().has_contents()) return no_contents("instruction", sections.current_section());
        if (auto s = check_growth(sections, *n); !s) return common::err(std::move(s.error()));
        sections.advance(*n);
        break;
      }
      case ParsedLine::Kind::Directive:
        if (auto s = directive_step(prog.directives[line.directive], false, sections, symbols); !s)
          return common::err(std::move(s.error()));
        break;
      case ParsedLine::Kind::Empty: break;
    }
  }

  // Pass 2: the bytes, symbols and relocations.
  sections.reset_data();
  uint64_t pcrel_counter = 0;
  encoder::EncodeResult enc;
  uint8_t bytes[4 * encoder::kMaxWords];
  for (const ParsedLine& line : prog.lines) {
    switch (line.kind) {
      case ParsedLine::Kind::Label:
        // Local ".L" labels get a symbol only when a relocation names one
        // (filled in below); the object leaves the others out anyway.
        if (!local_label(line.name)) symbols.define(line.name, sections.current, sections.current_offset());
        break;
      case ParsedLine::Kind::Instruction: {
        const uint64_t start = sections.current_offset();
        if (auto s = encoder::encode(line.op, line.name, prog.operands_of(line), line.op_count, labels, start,
                                     sections.current, pcrel_counter, enc);
            !s)
          return common::err(std::move(s.error()));
        if (enc.has_label) symbols.define(enc.label_name(), sections.current, start);
        for (size_t i = 0; i < enc.reloc_count; ++i) {
          const encoder::PendingRelocation& r = enc.relocs[i];
          symbols.add_relocation(sections.current, start + r.offset, enc.symbol_of(r), r.addend,
                                 kRelocType[static_cast<size_t>(r.kind)]);
        }
        enc.write_bytes(bytes);
        sections.current_section_mut().emit_bytes(bytes, enc.size());
        break;
      }
      case ParsedLine::Kind::Directive:
        if (auto s = directive_step(prog.directives[line.directive], true, sections, symbols); !s)
          return common::err(std::move(s.error()));
        break;
      case ParsedLine::Kind::Empty: break;
    }
  }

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
