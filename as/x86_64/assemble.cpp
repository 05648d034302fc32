#include "as/x86_64/assemble.h"

#include <algorithm>
#include <cstring>

#include "as/elf.h"
#include "as/line.h"
#include "as/x86_64/line_memo.h"
#include "as/x86_64/parser.h"

namespace as::x86_64::assemble {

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
constexpr elf::ElfTarget kElf{62, 0};  // EM_X86_64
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
    default: return section::check_growth(sections, data_size(d));
  }
}

Status process_directive_pass2(const DirectiveView& d, section::SectionManager& sections,
                               name_index::NameIndex& names, StepList& steps) {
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
        steps.push_back({SymbolStep::Kind::Relocation, kRelocAbs64, static_cast<uint32_t>(sections.current),
                         names.intern(d.text), sec.size(), d.value});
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
  Stream s;
  s.feed(text);
  return s.finish();
}

Stream::Stream() : initial_sections_(sections_.sections.size()) {}

void Stream::feed(std::string_view text) {
  fed_bytes_ += text.size();
  // The code generator writes a label or a branch every few hundred bytes.
  names_.reserve(fed_bytes_ / 256);
  // Machine code comes to about a quarter of the text that describes it.
  // Reserving a third of the text for ".text" ahead (at least doubling)
  // spares growing it, and copying it, for most pieces; capacity that is
  // never written costs no memory.
  std::vector<uint8_t>& code = sections_.sections[0].data;
  const size_t want = code.size() + text.size() / 3;
  if (code.capacity() < want) code.reserve(std::max(want, 2 * code.capacity()));
  walk(text, back_, 0);
}

void Stream::feed_front(std::string_view text) {
  fed_bytes_ += text.size();
  fronts_.emplace_back();
  const auto piece = static_cast<uint32_t>(fronts_.size());
  // The piece starts the logical text, so it starts in ".text"; the text
  // fed before it was assembled as if it followed in ".text", and the
  // stream carries on where that text left off.
  const size_t resume = sections_.current;
  const size_t known = sections_.sections.size();
  sections_.switch_to(".text");
  walk(text, fronts_.back(), piece);
  if (!bad_line_failed_ && !sizing_failed_) {
    if (known > initial_sections_ && sections_.sections.size() > known)
      fail_sizing("prelude creates section " + sections_.sections[known].name + " after code created " +
                  sections_.sections[known - 1].name);
    else if (sections_.current != 0)
      fail_sizing("prelude ends in section " + sections_.current_section().name + ", not .text");
  }
  sections_.current = resume;
}

void Stream::fail_sizing(std::string message) {
  if (sizing_failed_) return;
  sizing_failed_ = true;
  sizing_problem_ = std::move(message);
}

bool Stream::touch(size_t section, uint32_t piece) {
  if (section >= owner_.size()) owner_.resize(sections_.sections.size(), 0);
  uint32_t& owner = owner_[section];
  if (owner == 0) owner = piece + 1;
  if (owner == piece + 1 || piece == 0) return true;
  fail_sizing("prelude writes to section " + sections_.sections[section].name + " after code");
  return false;
}

void Stream::walk(std::string_view text, Part& part, uint32_t piece) {
  if (bad_line_failed_) return;
  section::SectionManager& sections = sections_;
  name_index::NameIndex& names = names_;
  std::vector<NameInfo>& info = info_;
  StepList& steps = part.steps;
  const bool front = piece != 0;

  // One walk over the text runs both passes line by line: each line is
  // sized and checked (pass 1), then written (pass 2). Holding no parsed
  // lines keeps memory to the size of the object. The errors come out as
  // if the passes ran one after the other: a bad line anywhere first, then
  // the first sizing problem, then the first problem with writing.
  line::LineReader reader(text);
  std::string_view raw;
  ParsedLineView line;
  std::string scratch;
  encoder::Encoded enc;
  // A problem of each kind is kept only when it is the first of its kind.
  const auto sizing = [&](Status& st) {
    if (st) return true;
    fail_sizing(std::move(st.error()));
    return false;
  };
  const auto writing = [&](Status& st) {
    if (st || writing_failed_) return;
    writing_failed_ = true;
    writing_problem_ = std::move(st.error());
  };
  // Instruction bytes for a section with contents gather here and join the
  // section a block at a time: appending each instruction's few bytes to
  // the section costs more than the encoding. Only instructions add to the
  // block, and every other line but a label sends it on first (a label
  // takes its place past the block), so the section is exact whenever
  // anything else looks at it.
  constexpr size_t kBlock = 4096;
  uint8_t block[kBlock + sizeof enc.bytes];
  size_t blocked = 0;
  const auto send_block = [&] {
    if (blocked == 0) return;
    std::vector<uint8_t>& data = sections.current_section_mut().data;
    data.insert(data.end(), block, block + blocked);
    blocked = 0;
  };
  // Adds an instruction's `n` bytes from a 16-byte buffer to the block.
  const auto add_to_block = [&](const uint8_t* bytes, size_t n) {
    std::memcpy(block + blocked, bytes, sizeof enc.bytes);  // all 16: one fixed-size copy
    blocked += n;
    if (blocked >= kBlock) send_block();
  };
  // Places label `name` at `offset` of the current section.
  const auto define = [&](std::string_view name, uint64_t offset) {
    const encoder::LabelPlace place{sections.current, offset};
    const uint32_t id = names.intern(name);
    if (id >= info.size()) info.resize(id + 1);
    // A front piece stands before every label placed so far: their
    // places are later in the logical text, so they stay.
    NameInfo& ni = info[id];
    if (!front || !ni.defined || ni.piece == piece) {
      ni.place = place;
      ni.defined = true;
      ni.piece = piece;
    }
    steps.push_back({SymbolStep::Kind::Define, 0, static_cast<uint32_t>(place.section), id, place.offset, 0});
  };
  // What a remembered line needs to know of the current section, taken
  // again after every other line: its end (the block included) and whether
  // it has contents. Remembered lines only add to the block.
  bool stale = true;
  bool contents = false;
  uint64_t at = 0;
  const char* const chars = text.data();
  while (true) {
    // Most lines are moves and arithmetic that the code generator writes
    // over and over: one seen before gives its bytes again without being
    // read, and in a section with contents and room to spare they need no
    // check and join the block directly. Any other line goes the general
    // way below.
    const size_t line_start = reader.pos;
    const bool windowed = text.size() - line_start >= line_memo::LineMemo::kWindow;
    if (windowed) {
      uint8_t size;
      if (const size_t len = memo_.find(chars + line_start, block + blocked, size); len != 0) {
        if (sizing_failed_) {
          reader.pos += len;
          ++reader.number;
          continue;
        }
        if (stale) {
          const section::Section& cur = sections.current_section();
          contents = cur.has_contents();
          at = cur.size() + blocked;
          stale = false;
        }
        if (contents && at <= section::kMaxSectionSize - sizeof enc.bytes) {
          reader.pos += len;
          ++reader.number;
          if (front && !touch(sections.current, piece)) continue;
          at += size;
          blocked += size;
          if (blocked >= kBlock) send_block();
          continue;
        }
      }
    }
    stale = true;
    if (!reader.next(raw)) break;
    if (auto st = parser::parse_line(raw, line, scratch, reader.terminated); !st) {
      bad_line_failed_ = true;
      bad_line_ = "line " + std::to_string(lines_ + reader.number) + ": " + st.error();
      return;
    }
    if (sizing_failed_) continue;
    if (line.kind != ParsedLineView::Kind::Instruction) send_block();
    switch (line.kind) {
      case ParsedLineView::Kind::Label:
        if (touch(sections.current, piece)) define(line.name, sections.current_offset());
        break;
      case ParsedLineView::Kind::Instruction: {
        const section::Section& cur = sections.current_section();
        const uint64_t start = cur.size() + blocked;
        if (auto st = encoder::encode_into(line.mnemonic, line.operands, nullptr, start, sections.current, enc);
            !sizing(st))
          break;
        if (front && !touch(sections.current, piece)) break;
        // An instruction (at most 16 bytes) going into a section with
        // contents and room to spare can fail neither check.
        if (!cur.has_contents() || start > section::kMaxSectionSize - sizeof enc.bytes) {
          send_block();
          if (auto st = section::check_growth(sections, enc.size); !sizing(st)) break;
          if (auto st = check_storable(sections, enc.bytes, enc.size); !st) writing(st);
        }
        if (enc.has_relocation) {
          const uint32_t id = names.intern(enc.symbol);
          const auto section = static_cast<uint32_t>(sections.current);
          if (enc.kind == kBranchKind)
            steps.push_back({SymbolStep::Kind::Branch, elf_reloc_type(enc.kind), section, id,
                             start + enc.reloc_offset, static_cast<int64_t>(start + enc.size)});
          else
            steps.push_back({SymbolStep::Kind::Relocation, elf_reloc_type(enc.kind), section, id,
                             start + enc.reloc_offset, enc.addend});
        }
        if (cur.has_contents()) {
          if (windowed && !enc.has_relocation) memo_.remember(chars + line_start, enc.bytes, enc.size);
          add_to_block(enc.bytes, enc.size);
        } else {
          sections.current_section_mut().emit_bytes(enc.bytes, enc.size);
        }
        break;
      }
      case ParsedLineView::Kind::Directive: {
        const DirectiveView& d = line.directive;
        if (d.kind == DirectiveView::Kind::Global) {
          // Kept with the piece, so that the names come out in the order
          // of the logical text.
          part.globals.push_back(names.intern(d.text));
          break;
        }
        const size_t sec = sections.current;
        const uint64_t before = sections.current_section().size();
        auto st = process_directive_pass1(d, sections, symbols_);
        if (!sizing(st)) break;
        auto written = process_directive_pass2(d, sections, names, steps);
        if (sections.current != sec) {
          // Text fed at the back writes only to the current section: it
          // owns what it leaves behind with bytes in it.
          if (!front && sections.sections[sec].size() != 0) touch(sec, piece);
        } else if (front && sections.current_section().size() != before && !touch(sec, piece)) {
          break;
        }
        writing(written);
        break;
      }
      case ParsedLineView::Kind::Empty: break;
    }
  }
  send_block();
  if (!front && sections.current_section().size() != 0) touch(sections.current, piece);
  lines_ += reader.number;
}

void Stream::mark_needed(const Part& part) {
  for (uint32_t g : part.globals) info_[g].needed = true;
  part.steps.each([&](const SymbolStep& s) {
    if (s.kind == SymbolStep::Kind::Define) return;
    NameInfo& target = info_[s.id];
    if (s.kind == SymbolStep::Kind::Relocation || !target.defined || target.place.section != s.section)
      target.needed = true;
  });
}

bool Stream::unwritten_label(uint32_t id) const {
  const NameInfo& ni = info_[id];
  if (ni.needed || !ni.defined) return false;
  const std::string_view name = names_.name(id);
  if (name.size() < 2 || name[0] != '.' || name[1] != 'L') return false;
  // A label keeps an otherwise empty section in the object.
  const section::Section& sec = sections_.sections[ni.place.section];
  return !sec.data.empty() || !sec.has_contents();
}

void Stream::replay(const Part& part) {
  // A name's symbol is looked up (or created) once, when the replay first
  // meets it, which is where the table would create it anyway.
  const auto symbol_of = [&](const SymbolStep& s) {
    size_t& sym = info_[s.id].symbol;
    if (sym == SIZE_MAX) sym = symbols_.get_or_create(names_.name(s.id));
    return sym;
  };
  part.steps.each([&](const SymbolStep& s) {
    switch (s.kind) {
      case SymbolStep::Kind::Define:
        if (info_[s.id].symbol == SIZE_MAX && unwritten_label(s.id)) break;
        symbols_.define_at(symbol_of(s), s.section, s.offset);
        break;
      case SymbolStep::Kind::Relocation:
        symbols_.add_relocation_at(s.section, s.offset, symbol_of(s), s.addend, s.r_type);
        break;
      case SymbolStep::Kind::Branch: {
        const NameInfo& target = info_[s.id];
        if (target.defined && target.place.section == s.section) {
          const int64_t rel = static_cast<int64_t>(target.place.offset) - s.addend;
          uint8_t* field = sections_.sections[s.section].data.data() + s.offset;
          for (int i = 0; i < 4; ++i) field[i] = static_cast<uint8_t>(static_cast<uint64_t>(rel) >> (8 * i));
        } else {
          symbols_.add_relocation_at(s.section, s.offset, symbol_of(s), kBranchAddend, s.r_type);
        }
        break;
      }
    }
  });
}

common::Result<std::vector<uint8_t>, std::string> Stream::finish() {
  if (bad_line_failed_) return common::err(std::move(bad_line_));
  if (sizing_failed_) return common::err(std::move(sizing_problem_));
  if (writing_failed_) return common::err(std::move(writing_problem_));

  // The symbol table in the order of the logical text: the front pieces,
  // the last one given first, then the rest. A branch to a label of its
  // own section gets its displacement, any other branch a relocation.
  // Local ".L" labels that no relocation names are left out of the object,
  // so they get no symbol; the symbols that are written keep their order.
  info_.resize(names_.size());
  size_t needed = 0;
  for (const Part& p : fronts_) mark_needed(p);
  mark_needed(back_);
  for (size_t k = fronts_.size(); k-- > 0;)
    for (uint32_t g : fronts_[k].globals) symbols_.add_global(names_.name(g));
  for (uint32_t g : back_.globals) symbols_.add_global(names_.name(g));
  for (uint32_t id = 0; id < info_.size(); ++id) needed += !unwritten_label(id);
  symbols_.reserve(needed + symbols_.globals.size());
  for (size_t k = fronts_.size(); k-- > 0;) replay(fronts_[k]);
  replay(back_);
  // The object needs none of this any more; dropping it now keeps it out
  // of the peak while the object is written.
  fronts_ = {};
  back_ = {};
  info_ = {};
  names_ = name_index::NameIndex();

  symbols_.finalize();
  return elf::write_elf(std::move(sections_), symbols_, kElf);
}

}  // namespace as::x86_64::assemble
