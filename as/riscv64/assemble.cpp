#include "as/riscv64/assemble.h"

#include <cstring>

#include "as/elf.h"
#include "as/riscv64/parser.h"

namespace as::riscv64::assemble {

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

// ".align n" is 2^n bytes.
bool align_exponent(uint64_t n, uint64_t& bytes, std::string& message) {
  if (n >= 64) {
    message = "invalid .align value: '" + std::to_string(n) + "'";
    return false;
  }
  bytes = n == 0 ? 0 : uint64_t{1} << n;
  return true;
}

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
    // Jumps through the linker ("call", "tail", "jump") and the two halves
    // of an address keep short steps.
    kElf, 4,
    {0, 0,
     {kRelocType[static_cast<size_t>(encoder::RelocKind::CallPlt)],
      kRelocType[static_cast<size_t>(encoder::RelocKind::PcrelHi20)],
      kRelocType[static_cast<size_t>(encoder::RelocKind::PcrelLo12I)]}},
    kFatal, kFatal, kFatal, kBranch,
    [](const SymbolStep&) { return true; }, settle,
    [](const SymbolStep& s) { return s.addend; }, &parser::kDialect,
    {kRelocAbs64, kFatal, kFatal, false, nullptr, align_exponent}, false};

common::Result<void, std::string> Lines::read(std::string_view text, bool) {
  return parser::parse_instruction(text, parsed);
}

void Lines::place(stream::Core& core) {
  section::SectionManager& sections = core.sections;
  const auto section = static_cast<uint32_t>(sections.current);
  const section::Section& sec = sections.current_section();
  if (!sec.has_contents()) {
    core.problem(kFatal, no_contents("instruction", sec).error);
    return;
  }
  const uint64_t start = core.offset();
  const uint16_t op = encoder::lookup(parsed.name);
  if (auto s = encoder::encode(op, parsed.name, parsed.operands.data(), parsed.operands.size(), nullptr, start,
                               section, pcrel_counter, enc);
      !s) {
    // What a known mnemonic cannot encode is a fault of its operands,
    // told with their line.
    core.problem(kFatal, op != encoder::kUnknown ? core.at_line(s.error()) : std::move(s.error()));
    return;
  }
  if (core.front() && !core.touch()) return;
  uint8_t bytes[4 * encoder::kMaxWords];
  enc.write_bytes(bytes);
  if (!core.append(bytes, enc.size())) {
    core.flush();
    if (auto s = section::check_growth(sections, enc.size()); !s) {
      core.problem(kFatal, std::move(s.error()));
      return;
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
}

common::Result<std::vector<uint8_t>, std::string> assemble(std::string_view text) {
  return stream::assemble<Lines>(text);
}

std::unique_ptr<target::Stream> make_stream() { return std::make_unique<target::StreamOf<Stream>>(); }

}  // namespace as::riscv64::assemble
