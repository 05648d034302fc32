#include "as/riscv64/assemble.h"

#include <cstring>

#include "as/elf.h"
#include "as/riscv64/parser.h"

namespace as::riscv64::assemble {

using types::Directive;
using types::ParsedLine;
using Status = common::Result<void, std::string>;
using stream::SymbolStep;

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

// Section switches and alignment ("globl" is the caller's).
// Returns true when the directive was one of these.
common::Result<bool, std::string> layout_directive(const Directive& d, section::SectionManager& sections) {
  switch (d.kind) {
    case Directive::Kind::Text: sections.switch_to(".text"); return true;
    case Directive::Kind::Data: sections.switch_to(".data"); return true;
    case Directive::Kind::Bss: sections.switch_to(".bss"); return true;
    case Directive::Kind::Section: sections.switch_to(section::section_name(d.text)); return true;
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

// Ranks of problems: anything wrong with a line ends the run there; a
// branch that cannot reach its label is found once every label is placed.
constexpr int kFatal = 0, kBranch = 1;

// The step of a branch keeps its mnemonic's number, for the message.
bool settle(const SymbolStep& s, uint64_t target, uint8_t* word, std::string& message, size_t&) {
  const auto kind = s.r_type == kRelocType[static_cast<size_t>(encoder::RelocKind::Jal)] ? encoder::RelocKind::Jal
                                                                                        : encoder::RelocKind::Branch;
  uint32_t field = 0;
  if (auto st = encoder::branch_field(kind, encoder::mnemonic_of(static_cast<uint16_t>(s.aux)),
                                      static_cast<int64_t>(target - s.offset), field);
      !st) {
    message = std::move(st.error());
    return false;
  }
  for (int b = 0; b < 4; ++b) word[b] |= static_cast<uint8_t>(field >> (8 * b));
  return true;
}

}  // namespace

const stream::Isa Lines::kIsa = {
    kElf, 4, {}, kFatal, kFatal, kFatal, kBranch, [](const SymbolStep&) { return true; }, settle,
    [](const SymbolStep& s) { return s.addend; }};

void Lines::line(stream::Core& core, std::string_view raw, bool) {
  if (auto s = parser::parse_line(raw, parsed, scratch); !s) {
    core.problem(kFatal, core.at_line(s.error()));
    return;
  }
  section::SectionManager& sections = core.sections;
  // A directive may look at the section's bytes; a label only needs the
  // offset, which counts the block.
  if (parsed.kind == ParsedLine::Kind::Directive) core.flush();
  const auto section = static_cast<uint32_t>(sections.current);
  switch (parsed.kind) {
    case ParsedLine::Kind::Label:
      // Local ".L" labels get a symbol only when a relocation names one;
      // the object leaves the others out anyway.
      if (core.touch()) core.define(parsed.name, !local_label(parsed.name));
      break;
    case ParsedLine::Kind::Instruction: {
      const section::Section& sec = sections.current_section();
      if (!sec.has_contents()) {
        core.problem(kFatal, no_contents("instruction", sec).error);
        break;
      }
      const uint64_t start = core.offset();
      const uint16_t op = encoder::lookup(parsed.name);
      if (auto s = encoder::encode(op, parsed.name, parsed.operands.data(), parsed.operands.size(), nullptr, start,
                                   section, pcrel_counter, enc);
          !s) {
        // What a known mnemonic cannot encode is a fault of its operands,
        // told with their line.
        core.problem(kFatal, op != encoder::kUnknown ? core.at_line(s.error()) : std::move(s.error()));
        break;
      }
      if (core.front() && !core.touch()) break;
      uint8_t bytes[4 * encoder::kMaxWords];
      enc.write_bytes(bytes);
      if (!core.append(bytes, enc.size())) {
        core.flush();
        if (auto s = section::check_growth(sections, enc.size()); !s) {
          core.problem(kFatal, std::move(s.error()));
          break;
        }
        sections.current_section_mut().emit_bytes(bytes, enc.size());
      }
      // "la" labels its first word; the label only ever serves the
      // relocation of its own second word.
      if (enc.has_label)
        core.push({SymbolStep::Kind::Define, 0, section, core.names.intern(enc.label_name()), start, 0, 0});
      for (size_t i = 0; i < enc.reloc_count; ++i) {
        const encoder::PendingRelocation& r = enc.relocs[i];
        const bool branch = r.kind == encoder::RelocKind::Branch || r.kind == encoder::RelocKind::Jal;
        core.push({branch ? SymbolStep::Kind::Branch : SymbolStep::Kind::Relocation,
                   kRelocType[static_cast<size_t>(r.kind)], section, core.names.intern(enc.symbol_of(r)),
                   start + r.offset, r.addend, branch ? op : 0u});
      }
      if (enc.reloc_count == 0 && !enc.has_label) core.remember(bytes, enc.size());
      break;
    }
    case ParsedLine::Kind::Directive: {
      const Directive& d = parsed.directive;
      if (d.kind == Directive::Kind::Global) {
        core.global(d.text);
        break;
      }
      const uint64_t before = sections.current_section().size();
      auto laid = layout_directive(d, sections);
      if (!laid) {
        core.problem(kFatal, std::move(laid.error()));
        break;
      }
      if (!*laid) {
        if (auto s = section::check_growth(sections, data_size(d)); !s) {
          core.problem(kFatal, std::move(s.error()));
          break;
        }
        section::Section& sec = sections.current_section_mut();
        if (d.kind == Directive::Kind::Dword && !d.text.empty()) {
          // The address is the linker's to fill in; the addend travels in
          // the relocation and the bytes stay zero.
          if (!sec.has_contents()) {
            core.problem(kFatal, no_contents("relocation", sec).error);
            break;
          }
          core.push({SymbolStep::Kind::Relocation, kRelocAbs64, section, core.names.intern(d.text), sec.size(),
                     d.value, 0});
          sec.advance(8);
        } else if (auto s = write_data(d, sections); !s) {
          core.problem(kFatal, std::move(s.error()));
          break;
        }
      }
      core.directive_done(section, before);
      break;
    }
    case ParsedLine::Kind::Empty: break;
  }
}

common::Result<std::vector<uint8_t>, std::string> assemble(std::string_view text) {
  Stream s;
  s.feed(text);
  return s.finish();
}

std::unique_ptr<target::Stream> make_stream() { return std::make_unique<target::StreamOf<Stream>>(); }

}  // namespace as::riscv64::assemble
