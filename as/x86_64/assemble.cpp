#include "as/x86_64/assemble.h"

#include <algorithm>
#include <cstring>

#include "as/elf.h"
#include "as/x86_64/encoder.h"
#include "as/x86_64/parser.h"

namespace as::x86_64::assemble {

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

// Ranks of problems: a bad line (0), then the first sizing problem, then
// the first writing problem.
constexpr int kSizing = 1, kWriting = 2;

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
    [](const SymbolStep&) { return kBranchAddend; },
    &parser::kDialect,
    {kRelocAbs64, kSizing, kWriting, true, nullptr, nullptr},
    true};

common::Result<void, std::string> Lines::read(std::string_view text, bool terminated) {
  return parser::parse_instruction(text, parsed, terminated);
}

// One walk over the text runs both passes line by line: each line is sized
// and checked (pass 1), then written (pass 2). Holding no parsed lines keeps
// memory to the size of the object. The problems rank as if the passes ran
// one after the other: after a bad line, lines are only read.
void Lines::place(stream::Core& core) {
  if (core.parse_only()) return;
  section::SectionManager& sections = core.sections;
  const section::Section& cur = sections.current_section();
  const uint64_t start = core.offset();
  if (auto st = encoder::encode_into(parsed.mnemonic, parsed.operands, nullptr, start, sections.current, enc); !st) {
    // What a known mnemonic cannot encode is a fault of its operands,
    // told with their line.
    core.problem(kSizing, encoder::knows(parsed.mnemonic) ? core.at_line(st.error()) : std::move(st.error()));
    return;
  }
  if (core.front() && !core.touch()) return;
  // An instruction (at most 16 bytes) going into a section with
  // contents and room to spare can fail neither check.
  if (!cur.has_contents() || start > section::kMaxSectionSize - stream::Core::kMaxInstruction) {
    core.flush();
    if (auto st = section::check_growth(sections, enc.size); !st) {
      core.problem(kSizing, std::move(st.error()));
      return;
    }
    if (auto st = stream::storable(sections.current_section(), enc.bytes, enc.size); !st)
      core.problem(kWriting, std::move(st.error()));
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
}

common::Result<std::vector<uint8_t>, std::string> assemble(std::string_view text) {
  return stream::assemble<Lines>(text);
}

std::unique_ptr<target::Stream> make_stream() { return std::make_unique<target::StreamOf<Stream>>(); }

}  // namespace as::x86_64::assemble
