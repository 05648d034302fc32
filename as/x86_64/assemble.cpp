#include "as/x86_64/assemble.h"

#include <algorithm>
#include <cstring>

#include "as/elf.h"
#include "as/x86_64/encoder.h"
#include "as/x86_64/parser.h"

namespace as::x86_64::assemble {

using types::DirectiveView;
using types::ParsedLineView;
using Status = common::Result<void, std::string>;
using stream::SymbolStep;

namespace {

// ELF relocation type of an encoder relocation kind: R_X86_64_PC32 (2) for
// RIP-relative data, R_X86_64_PLT32 (4) for branch and call targets.
uint32_t elf_reloc_type(uint8_t kind) { return static_cast<uint32_t>(kind) * 2 + 2; }
// The encoder's relocation of a jmp/jcc/call field: kind 1, addend -4.
constexpr uint8_t kBranchKind = 1;
constexpr int64_t kBranchAddend = -4;
// An absolute 64-bit address in data.
constexpr uint32_t kRelocAbs64 = 1;  // R_X86_64_64

Status align(section::SectionManager& sections, uint64_t n) {
  uint64_t pad = sections.current_section().padding_for(n);
  if (auto s = section::check_growth(sections, pad); !s) return s;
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


// Ranks of problems: a bad line, then the first sizing problem, then the
// first writing problem.
constexpr int kBadLine = 0, kSizing = 1, kWriting = 2;

// Section switches and alignment, and whether the data fits. ".globl" is
// the caller's.
Status directive_pass1(const DirectiveView& d, section::SectionManager& sections) {
  switch (d.kind) {
    case DirectiveView::Kind::Text: sections.switch_to(".text"); return {};
    case DirectiveView::Kind::Data: sections.switch_to(".data"); return {};
    case DirectiveView::Kind::Bss: sections.switch_to(".bss"); return {};
    case DirectiveView::Kind::Section: sections.switch_to(section::section_name(d.text)); return {};
    case DirectiveView::Kind::Align: return align(sections, d.count);
    default: return section::check_growth(sections, data_size(d));
  }
}

// The data of a directive that pass 1 accepted; a relocation goes to the core.
Status directive_pass2(const DirectiveView& d, stream::Core& core) {
  section::SectionManager& sections = core.sections;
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
        core.push({SymbolStep::Kind::Relocation, kRelocAbs64, static_cast<uint32_t>(sections.current),
                   core.names.intern(d.text), sec.size(), d.value, 0});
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

// A branch to a label of its own section gets its 32-bit displacement,
// measured from the end of the instruction (the step's addend).
bool settle(const SymbolStep& s, uint64_t target, uint8_t* field, std::string&, size_t&) {
  const int64_t rel = static_cast<int64_t>(target) - s.addend;
  for (int i = 0; i < 4; ++i) field[i] = static_cast<uint8_t>(static_cast<uint64_t>(rel) >> (8 * i));
  return true;
}

}  // namespace

// Nearly every branch is a jmp, jcc or call whose 32-bit field (R_X86_64_PLT32)
// ends the instruction.
const stream::Isa Lines::kIsa = {
    kElf, 16, {4, 4}, kSizing, kSizing, kSizing, kWriting + 1, [](const SymbolStep&) { return true; }, settle,
    [](const SymbolStep&) { return kBranchAddend; }};

void Lines::line(stream::Core& core, std::string_view raw, bool terminated) {
  // One walk over the text runs both passes line by line: each line is
  // sized and checked (pass 1), then written (pass 2). Holding no parsed
  // lines keeps memory to the size of the object. The problems rank as if
  // the passes ran one after the other.
  if (auto st = parser::parse_line(raw, parsed, scratch, terminated); !st) {
    core.problem(kBadLine, core.at_line(st.error()));
    return;
  }
  if (core.parse_only()) return;
  section::SectionManager& sections = core.sections;
  // A directive may look at the section's bytes; a label only needs the
  // offset, which counts the block.
  if (parsed.kind == ParsedLineView::Kind::Directive) core.flush();
  switch (parsed.kind) {
    case ParsedLineView::Kind::Label:
      if (core.touch()) core.define(parsed.name);
      break;
    case ParsedLineView::Kind::Instruction: {
      const section::Section& cur = sections.current_section();
      const uint64_t start = core.offset();
      if (auto st = encoder::encode_into(parsed.mnemonic, parsed.operands, nullptr, start, sections.current, enc);
          !st) {
        // What a known mnemonic cannot encode is a fault of its operands,
        // told with their line.
        core.problem(kSizing, encoder::knows(parsed.mnemonic) ? core.at_line(st.error()) : std::move(st.error()));
        break;
      }
      if (core.front() && !core.touch()) break;
      // An instruction (at most 16 bytes) going into a section with
      // contents and room to spare can fail neither check.
      if (!cur.has_contents() || start > section::kMaxSectionSize - stream::Core::kMaxInstruction) {
        core.flush();
        if (auto st = section::check_growth(sections, enc.size); !st) {
          core.problem(kSizing, std::move(st.error()));
          break;
        }
        if (auto st = check_storable(sections, enc.bytes, enc.size); !st) core.problem(kWriting, std::move(st.error()));
      }
      if (enc.has_relocation) {
        const uint32_t id = core.names.intern(enc.symbol);
        const auto section = static_cast<uint32_t>(sections.current);
        if (enc.kind == kBranchKind)
          core.push({SymbolStep::Kind::Branch, elf_reloc_type(enc.kind), section, id, start + enc.reloc_offset,
                     static_cast<int64_t>(start + enc.size), 0});
        else
          core.push({SymbolStep::Kind::Relocation, elf_reloc_type(enc.kind), section, id, start + enc.reloc_offset,
                     enc.addend, 0});
      } else if (cur.has_contents()) {
        core.remember(enc.bytes, enc.size);
      }
      if (!core.append(enc.bytes, enc.size)) {
        core.flush();
        sections.current_section_mut().emit_bytes(enc.bytes, enc.size);
      }
      break;
    }
    case ParsedLineView::Kind::Directive: {
      const DirectiveView& d = parsed.directive;
      if (d.kind == DirectiveView::Kind::Global) {
        core.global(d.text);
        break;
      }
      const size_t sec = sections.current;
      const uint64_t before = sections.current_section().size();
      if (auto st = directive_pass1(d, sections); !st) {
        core.problem(kSizing, std::move(st.error()));
        break;
      }
      auto written = directive_pass2(d, core);
      if (!core.directive_done(sec, before)) break;
      if (!written) core.problem(kWriting, std::move(written.error()));
      break;
    }
    case ParsedLineView::Kind::Empty: break;
  }
}

common::Result<std::vector<uint8_t>, std::string> assemble(std::string_view text) {
  Stream s;
  s.feed(text);
  return s.finish();
}

std::unique_ptr<target::Stream> make_stream() { return std::make_unique<target::StreamOf<Stream>>(); }

}  // namespace as::x86_64::assemble
