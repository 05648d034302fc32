#include "as/aarch64/assemble.h"

#include <cstring>

#include "as/aarch64/encoder.h"
#include "as/aarch64/parser.h"
#include "as/elf.h"

namespace as::aarch64::assemble {

using Status = common::Result<void, std::string>;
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

// Every ".rodata..." variant (string and constant pools) goes to the one ".rodata".
std::string_view section_of(std::string_view name) {
  return name.size() >= 7 && name.substr(0, 7) == ".rodata" ? std::string_view(".rodata") : name;
}

bool align_exponent(uint64_t n, uint64_t& bytes, std::string& message) {
  if (n >= 63) {
    message = ".align exponent too large: " + std::to_string(n);
    return false;
  }
  bytes = uint64_t{1} << n;
  return true;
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
// so none is kept short; calls through the linker and the two halves of an
// address are.
const stream::Isa Lines::kIsa = {
    kElf,
    4,
    {0, 0, {kElfType[encoder::kCall26], kElfType[encoder::kAdrPage], kElfType[encoder::kAddLo12]}},
    kFatal,
    kEncoding,
    kFatal,
    kEncoding,
    settles,
    settle,
    [](const SymbolStep& s) { return s.addend; },
    &parser::kDialect,
    {kElfType[kAbs64], kFatal, kEncoding, false, section_of, align_exponent},
    true};

common::Result<void, std::string> Lines::read(std::string_view text, bool) {
  return parser::parse_instruction(text, parsed);
}

void Lines::place(stream::Core& core) {
  section::SectionManager& sections = core.sections;
  const auto section = static_cast<uint32_t>(sections.current);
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
      return;
    }
    if (core.front() && !core.touch()) return;
    sections.advance(encoder::instruction_size(parsed.name, parsed.operands, parsed.count));
    return;
  }
  if (core.front() && !core.touch()) return;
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
      return;
    }
    section::Section& sec = sections.current_section_mut();
    if (auto st = stream::storable(sec, bytes, enc.size()); !st) {
      core.problem(kEncoding, std::move(st.error()));
      return;
    }
    sec.emit_bytes(bytes, enc.size());
  }
  if (!enc.has_relocation) core.remember(bytes, enc.size());
}

common::Result<std::vector<uint8_t>, std::string> assemble(std::string_view text) {
  return stream::assemble<Lines>(text);
}

std::unique_ptr<target::Stream> make_stream() { return std::make_unique<target::StreamOf<Stream>>(); }

}  // namespace as::aarch64::assemble
