#include "as/aarch64/assemble.h"

#include <cstring>

#include "as/aarch64/encoder.h"
#include "as/aarch64/parser.h"
#include "as/elf.h"

namespace as::aarch64::assemble {

using Status = common::Result<void, std::string>;
using types::Directive;
using types::ParsedLine;
using stream::SymbolStep;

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

// Section switches and alignment; ".globl" is the caller's.
Status directive_pass1(const Directive& d, section::SectionManager& sections) {
  using DK = Directive::Kind;
  switch (d.kind) {
    case DK::Text: sections.switch_to(".text"); return {};
    case DK::Data: sections.switch_to(".data"); return {};
    case DK::Bss: sections.switch_to(".bss"); return {};
    case DK::Section: {
      // Every ".rodata..." variant (string and constant pools) goes to the one ".rodata".
      const std::string_view name = section::section_name(d.text);
      sections.switch_to(name.size() >= 7 && name.substr(0, 7) == ".rodata" ? std::string_view(".rodata") : name);
      return {};
    }
    case DK::Balign: return align(sections, d.count);
    case DK::Align:
      if (d.count >= 63) return fail(".align exponent too large: " + std::to_string(d.count));
      return align(sections, uint64_t{1} << d.count);
    default: return {};
  }
}

// The bytes of a data directive at the current offset. A ".xword" of a
// symbol writes zeros and sets `wants_relocation`: the caller records the
// ABS64 relocation of those eight bytes.
Status directive_pass2(const Directive& d, section::SectionManager& sections, bool& wants_relocation) {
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

// Ranks of problems: a line that cannot be read or a section that cannot
// grow ends the run where it stands; of the other problems, the one of the
// earliest line wins, a branch that cannot reach its label among them.
constexpr int kFatal = 0, kEncoding = 1;

// A branch with an addend keeps its relocation.
bool settles(const SymbolStep& s) { return s.addend == 0; }

bool settle(const SymbolStep& s, uint64_t target, uint8_t* field, std::string& message, size_t& line) {
  uint32_t word = 0;
  for (int i = 0; i < 4; ++i) word |= static_cast<uint32_t>(field[i]) << (8 * i);
  auto patched = encoder::patch_branch(word, static_cast<int64_t>(target - s.offset));
  if (!patched) {
    message = std::move(patched.error());
    line = s.aux;
    return false;
  }
  for (int i = 0; i < 4; ++i) field[i] = static_cast<uint8_t>(*patched >> (8 * i));
  return true;
}

}  // namespace

// Every branch step carries its line (for the precedence of its problem),
// so none is kept short.
const stream::Isa Lines::kIsa = {
    kElf, 4, {}, kFatal, kEncoding, kFatal, kEncoding, settles, settle, [](const SymbolStep& s) { return s.addend; }};

void Lines::line(stream::Core& core, std::string_view raw, bool) {
  if (auto st = parser::parse_line(raw, parsed); !st) {
    core.problem(kFatal, core.at_line(st.error()));
    return;
  }
  section::SectionManager& sections = core.sections;
  // A directive may look at the section's bytes; a label only needs the
  // offset, which counts the block.
  if (parsed.kind == ParsedLine::Kind::Directive) core.flush();
  const auto section = static_cast<uint32_t>(sections.current);
  switch (parsed.kind) {
    case ParsedLine::Kind::Empty: break;
    case ParsedLine::Kind::Label:
      if (core.touch()) core.define(parsed.name);
      break;
    case ParsedLine::Kind::Instruction: {
      const uint64_t start = core.offset();
      if (auto st = encoder::encode(parsed.name, parsed.operands, parsed.count, nullptr, start, section, enc); !st) {
        // Later lines are still placed (and read), as if this one had
        // its size, so that an earlier line's problem can still win. What
        // a known mnemonic cannot encode is a fault of its operands, told
        // with their line.
        core.problem(kEncoding, encoder::knows(parsed.name) ? core.at_line(st.error()) : std::move(st.error()));
        core.flush();
        if (auto g = section::check_growth(sections, 16); !g) {
          core.problem(kFatal, std::move(g.error()));
          break;
        }
        if (core.front() && !core.touch()) break;
        sections.advance(encoder::instruction_size(parsed.name, parsed.operands, parsed.count));
        break;
      }
      if (core.front() && !core.touch()) break;
      uint8_t bytes[16];
      for (size_t w = 0; w < enc.count; ++w)
        for (size_t b = 0; b < 4; ++b) bytes[4 * w + b] = static_cast<uint8_t>(enc.words[w] >> (8 * b));
      if (enc.has_relocation) {
        const encoder::PendingRelocation& p = enc.relocation;
        if (!sections.current_section().has_contents())
          core.problem(kEncoding, "relocation in section without contents: " + sections.current_section().name);
        const uint32_t id = core.names.intern(p.symbol);
        if (enc.branch)
          core.push({SymbolStep::Kind::Branch, kElfType[p.kind], section, id, start + p.offset, p.addend,
                     static_cast<uint32_t>(core.line())});
        else
          core.push({SymbolStep::Kind::Relocation, kElfType[p.kind], section, id, start + p.offset, p.addend, 0});
      }
      // Growth is checked after the relocation's note: a section too
      // large ends the run whatever was noted.
      if (!core.append(bytes, enc.size())) {
        core.flush();
        if (auto st = section::check_growth(sections, enc.size()); !st) {
          core.problem(kFatal, std::move(st.error()));
          break;
        }
        if (auto st = emit(sections, bytes, enc.size()); !st) {
          core.problem(kEncoding, std::move(st.error()));
          break;
        }
      }
      if (!enc.has_relocation) core.remember(bytes, enc.size());
      break;
    }
    case ParsedLine::Kind::Directive: {
      const Directive& d = parsed.directive;
      if (d.kind == Directive::Kind::Global) {
        core.global(d.text);
        break;
      }
      const uint64_t before = sections.current_section().size();
      if (auto st = directive_pass1(d, sections); !st) {
        core.problem(kFatal, std::move(st.error()));
        break;
      }
      const uint64_t at = sections.current_offset();
      bool wants_relocation = false;
      auto written = directive_pass2(d, sections, wants_relocation);
      // A value that cannot be stored is a problem of writing; growth
      // beyond the limit stops the run.
      if (!written && written.error().rfind("section ", 0) == 0) {
        core.problem(kFatal, std::move(written.error()));
        break;
      }
      if (!core.directive_done(section, before)) break;
      if (!written) {
        core.problem(kEncoding, std::move(written.error()));
        break;
      }
      if (wants_relocation)
        core.push({SymbolStep::Kind::Relocation, kElfType[kAbs64], static_cast<uint32_t>(sections.current),
                   core.names.intern(d.text), at, d.value, 0});
      break;
    }
  }
}

common::Result<std::vector<uint8_t>, std::string> assemble(std::string_view text) {
  Stream s;
  s.feed(text);
  return s.finish();
}

std::unique_ptr<target::Stream> make_stream() { return std::make_unique<target::StreamOf<Stream>>(); }

}  // namespace as::aarch64::assemble
