#include "as/assemble.h"

#include "as/elf.h"
#include "as/parser.h"

namespace as {

common::Result<std::vector<uint8_t>, std::string> assemble(std::string_view text) {
  return assembler::assemble(text);
}

namespace assembler {

using types::Directive;
using types::ParsedLine;
using Status = common::Result<void, std::string>;

namespace {

// ELF relocation type of an encoder relocation kind: R_X86_64_PC32 (2) for
// RIP-relative data, R_X86_64_PLT32 (4) for branch and call targets.
uint32_t elf_reloc_type(uint8_t kind) { return static_cast<uint32_t>(kind) * 2 + 2; }
// An absolute 64-bit address in data.
constexpr uint32_t kRelocAbs64 = 1;  // R_X86_64_64

// Growth of the current section by `n` bytes. Contents are capped (they
// are held in memory and addressed with 32-bit displacements); a section
// without contents is only a size, so it may be as large as 64 bits count.
Status check_growth(const section::SectionManager& sections, uint64_t n) {
  const section::Section& s = sections.current_section();
  const uint64_t limit = s.has_contents() ? kMaxSectionSize : UINT64_MAX;
  if (n > limit || s.size() > limit - n) return common::err("section " + s.name + " is too large");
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

uint64_t data_size(const Directive& d) {
  switch (d.kind) {
    case Directive::Kind::String: return d.text.size() + 1;
    case Directive::Kind::Byte: return 1;
    case Directive::Kind::Value: return 2;
    case Directive::Kind::Long: return 4;
    case Directive::Kind::Quad: return 8;
    case Directive::Kind::Zero: return d.count;
    default: return 0;
  }
}

// Section switches, ".globl" and ".align" are the same in both passes.
bool common_step(const Directive& d, section::SectionManager& sections, symbol::SymbolTable& symbols, Status& st) {
  switch (d.kind) {
    case Directive::Kind::Text: sections.switch_to(".text"); return true;
    case Directive::Kind::Data: sections.switch_to(".data"); return true;
    case Directive::Kind::Bss: sections.switch_to(".bss"); return true;
    case Directive::Kind::Section: sections.switch_to(d.text); return true;
    case Directive::Kind::Global: symbols.add_global(d.text); return true;
    case Directive::Kind::Align: st = align(sections, d.count); return true;
    default: return false;
  }
}

}  // namespace

Status process_directive_pass1(const Directive& d, section::SectionManager& sections, symbol::SymbolTable& symbols) {
  Status st;
  if (common_step(d, sections, symbols, st)) return st;
  uint64_t n = data_size(d);
  if (auto s = check_growth(sections, n); !s) return s;
  sections.advance(n);
  return {};
}

Status process_directive_pass2(const Directive& d, section::SectionManager& sections, symbol::SymbolTable& symbols) {
  Status st;
  if (common_step(d, sections, symbols, st)) return st;
  if (d.kind == Directive::Kind::Zero) {
    // Sizes were checked in pass 1, which saw the same lines.
    sections.advance(d.count);
    return {};
  }
  std::vector<uint8_t> bytes;
  if (d.kind == Directive::Kind::String) {
    bytes.assign(d.text.begin(), d.text.end());
    bytes.push_back(0);
  } else if (d.kind == Directive::Kind::Quad && !d.text.empty()) {
    // The address is filled in at link time (R_X86_64_64); the addend
    // travels in the relocation and the bytes stay zero.
    if (!sections.current_section().has_contents())
      return common::err("relocation in section without contents: " + sections.current_section().name);
    symbols.add_relocation(sections.current, sections.current_offset(), d.text, d.value, kRelocAbs64);
    bytes.assign(8, 0);
  } else {
    uint64_t v = static_cast<uint64_t>(d.value);
    for (uint64_t i = 0; i < data_size(d); ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  if (auto s = check_storable(sections, bytes.data(), bytes.size()); !s) return s;
  sections.emit_bytes(bytes);
  return {};
}

common::Result<std::vector<uint8_t>, std::string> assemble(std::string_view text) {
  section::SectionManager sections;
  symbol::SymbolTable symbols;
  encoder::LabelMap labels;

  // Each pass reads the text line by line: holding every parsed line of a
  // large program costs far more memory than the object being built. Pass 1
  // still reports a bad line before any sizing problem, as if the whole
  // text had been read first.
  std::string first_problem;
  bool sizing_failed = false;
  parser::LineReader reader(text);
  std::string_view raw;
  // Pass 1: sizes only, to place every label.
  while (reader.next(raw)) {
    auto parsed = parser::parse_line(raw);
    if (!parsed) return common::err("line " + std::to_string(reader.number) + ": " + parsed.error());
    if (sizing_failed) continue;
    const ParsedLine& line = *parsed;
    Status st;
    switch (line.kind) {
      case ParsedLine::Kind::Label:
        labels[line.name] = {sections.current, sections.current_offset()};
        break;
      case ParsedLine::Kind::Instruction: {
        auto n = encoder::instruction_size(line.mnemonic, line.operands);
        if (!n) {
          st = common::err(std::move(n.error()));
          break;
        }
        st = check_growth(sections, *n);
        if (st) sections.advance(*n);
        break;
      }
      case ParsedLine::Kind::Directive:
        st = process_directive_pass1(line.directive, sections, symbols);
        break;
      case ParsedLine::Kind::Empty: break;
    }
    if (!st) {
      sizing_failed = true;
      first_problem = std::move(st.error());
    }
  }
  if (sizing_failed) return common::err(std::move(first_problem));

  sections.reset_data();

  // Pass 2: the bytes, with every label already placed.
  reader = parser::LineReader(text);
  while (reader.next(raw)) {
    auto parsed = parser::parse_line(raw);
    if (!parsed) return common::err("line " + std::to_string(reader.number) + ": " + parsed.error());
    const ParsedLine& line = *parsed;
    switch (line.kind) {
      case ParsedLine::Kind::Label:
        symbols.define(line.name, sections.current, sections.current_offset());
        break;
      case ParsedLine::Kind::Instruction: {
        const uint64_t start = sections.current_offset();
        auto enc = encoder::encode(line.mnemonic, line.operands, labels, start, sections.current);
        if (!enc) return common::err(std::move(enc.error()));
        if (auto s = check_storable(sections, enc->bytes.data(), enc->bytes.size()); !s)
          return common::err(std::move(s.error()));
        for (const auto& r : enc->relocations)
          symbols.add_relocation(sections.current, start + r.offset, r.symbol, r.addend, elf_reloc_type(r.kind));
        sections.emit_bytes(enc->bytes);
        break;
      }
      case ParsedLine::Kind::Directive:
        if (auto s = process_directive_pass2(line.directive, sections, symbols); !s)
          return common::err(std::move(s.error()));
        break;
      case ParsedLine::Kind::Empty: break;
    }
  }

  symbols.finalize();
  return elf::write_elf(sections, symbols);
}

}  // namespace assembler
}  // namespace as
