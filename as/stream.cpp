#include "as/stream.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>

namespace as::stream {

Core::Core(const Isa& isa)
    : sections(isa.text_align), isa_(isa), back_(isa.short_branch), initial_sections_(sections.sections.size()) {}

void Core::problem_at(int rank, size_t line, std::string message) {
  if (rank > rank_ || (rank == rank_ && line >= problem_line_)) return;
  rank_ = rank;
  problem_line_ = line;
  problem_ = std::move(message);
}

std::string Core::at_line(std::string_view message) const {
  std::string s = "line " + std::to_string(line_) + ": ";
  s += message;
  return s;
}

void Core::reserve_for(std::string_view text) {
  // Machine code comes to about a quarter of the text that describes it.
  // Reserving a third of the text for ".text" ahead (at least doubling,
  // and no further than its bytes are held before they are spilled)
  // spares growing it, and copying it, for most pieces; capacity that is
  // never written costs no memory.
  std::vector<uint8_t>& code = sections.sections[0].data;
  const size_t most = sections.spill_at + kBlock + kMaxInstruction;
  const size_t want = std::min(code.size() + text.size() / 3, most);
  if (code.capacity() < want) code.reserve(std::min(std::max(want, 2 * code.capacity()), most));
}

void Core::begin_front() {
  flush();
  fronts_.emplace_back(isa_.short_branch);
  part_ = &fronts_.back();
  piece_ = static_cast<uint32_t>(fronts_.size());
  sections.switch_to(".text");
}

void Core::end_front(size_t resume, size_t known) {
  flush();
  line_ = lines_;
  if (rank_ > isa_.layout_rank) {
    if (known > initial_sections_ && sections.sections.size() > known)
      problem(isa_.layout_rank, "prelude creates section " + sections.sections[known].name + " after code created " +
                                    sections.sections[known - 1].name);
    else if (sections.current != 0)
      problem(isa_.layout_rank, "prelude ends in section " + sections.current_section().name + ", not .text");
  }
  sections.current = resume;
  part_ = &back_;
  piece_ = 0;
}

void Core::end_walk(size_t lines) {
  flush();
  if (piece_ == 0 && sections.current_section().size() != 0) touch();
  lines_ += lines;
}

bool Core::touch_first(size_t section) {
  if (section >= owner_.size()) owner_.resize(sections.sections.size(), 0);
  uint32_t& owner = owner_[section];
  if (owner == 0) owner = piece_ + 1;
  if (owner == piece_ + 1 || piece_ == 0) return true;
  problem(isa_.layout_rank, "prelude writes to section " + sections.sections[section].name + " after code");
  return false;
}

void Core::flush_out_of_line() { flush(); }

Core::Run Core::join_run(const char* chars, size_t windowed_end, line::LineReader& reader, size_t& blocked,
                         size_t len, uint8_t size) {
  // Nearer the end of its room, or in a section without contents, the
  // walk checks each line itself.
  const auto roomy = [this] {
    const section::Section& s = sections.current_section();
    return s.has_contents() && s.size() + kBlock + kMaxInstruction <= section::kMaxSectionSize - kMaxInstruction;
  };
  if (!roomy()) return Run::None;
  const char* p = chars + reader.pos;
  const char* const end = chars + windowed_end;
  uint8_t* dst = block_ + blocked;
  uint8_t* const full = block_ + kBlock;
  size_t number = reader.number;
  Run run = Run::Read;
  while (true) {
    p += len;
    dst += size;
    ++number;
    if (dst >= full) {
      blocked_ = static_cast<size_t>(dst - block_);
      flush();
      dst = block_;
      if (!roomy()) {
        run = Run::Look;
        break;
      }
    }
    if (p >= end || !memo_.find(p, dst, size, len)) break;
  }
  reader.pos = static_cast<size_t>(p - chars);
  reader.number = number;
  blocked = static_cast<size_t>(dst - block_);
  return run;
}

void Core::define(std::string_view name, bool step) {
  const auto section = static_cast<uint32_t>(sections.current);
  const uint64_t offset = this->offset();
  const uint32_t id = names.intern(name);
  if (id >= info_.size()) info_.resize(names.size());
  NameInfo& ni = info_[id];
  if (ni.defined) {
    // Two places for one name: every branch and symbol would take one of
    // them and lose the other.
    problem(isa_.label_rank, at_line("label " + std::string(name) + " is already defined"));
    return;
  }
  ni.section = section;
  ni.offset = offset;
  ni.defined = true;
  // Its place is kept with its name, so the step keeps only the name.
  if (step) part_->steps.push_placed(id);
  if (ni.symbol != kNoBranch) label_placed(id);
}

void Core::push_branch(const SymbolStep& s) {
  if (s.id >= info_.size()) info_.resize(names.size());
  const Branch b{s, back_.steps.size(), branch_seq_++, kNoBranch, true};
  if (info_[s.id].defined) {
    // Settled once the line's bytes are in.
    recent_.push_back(b);
    return;
  }
  NameInfo& target = info_[s.id];
  const auto k = static_cast<uint32_t>(branches_.size());
  branches_.push_back(b);
  branches_[k].next = target.symbol;
  target.symbol = k;
}

void Core::settle_recent() {
  for (const Branch& b : recent_)
    if (!settle_early(b.step, b.seq)) {
      branches_.push_back(b);
      name(b.step.id);
    }
  recent_.clear();
}

void Core::label_placed(uint32_t id) {
  uint32_t k = info_[id].symbol;
  info_[id].symbol = kNoBranch;
  for (; k != kNoBranch; k = branches_[k].next) {
    Branch& b = branches_[k];
    if (settle_early(b.step, b.seq)) {
      b.live = false;
      ++dead_;
    } else {
      info_[id].named = true;
    }
  }
  if (dead_ >= 256 && 2 * dead_ >= branches_.size()) drop_settled();
}

// The settled branches go; the chains of those still waiting are kept,
// renumbered. A chain's head is its last branch, so it is renumbered after
// every other branch of its chain.
void Core::drop_settled() {
  std::vector<uint32_t> moved(branches_.size(), kNoBranch);
  uint32_t kept = 0;
  for (size_t k = 0; k < branches_.size(); ++k) {
    Branch b = branches_[k];
    if (!b.live) continue;
    NameInfo& target = info_[b.step.id];
    if (!target.defined) {
      if (b.next != kNoBranch) b.next = moved[b.next];
      if (target.symbol == k) target.symbol = kept;
    }
    moved[k] = kept;
    branches_[kept++] = b;
  }
  branches_.truncate(kept);
  dead_ = 0;
}

bool Core::settle_early(const SymbolStep& b, uint64_t seq) {
  const NameInfo& target = info_[b.id];
  if (target.section != b.section || !isa_.settles(b)) return false;
  section::Section& sec = sections.sections[b.section];
  // A branch where there are no contents already has its problem.
  if (!sec.has_contents()) return true;
  const uint64_t held = sec.spilled + sec.data.size();
  const uint64_t blocked = b.section == sections.current ? blocked_ : 0;
  // A line that failed may have left no bytes for its field.
  if (b.offset + 4 > held + blocked) return true;
  uint8_t spilled[4];
  uint8_t* field;
  uint64_t file_at = 0;
  if (b.offset >= held) {
    field = block_ + (b.offset - held);
  } else if (b.offset >= sec.spilled) {
    field = sec.data.data() + (b.offset - sec.spilled);
  } else {
    if (spool_error_ != 0) return true;
    // The extent holding it, looked for from the latest: a waiting
    // branch is seldom far back.
    uint64_t start = sec.spilled;
    size_t e = sec.extents.size();
    while (e > 0 && start > b.offset) start -= sec.extents[--e].second;
    file_at = sec.extents[e].first + (b.offset - start);
    if ((spool_error_ = sections.spool().read(file_at, spilled, 4)) != 0) return true;
    field = spilled;
  }
  std::string message;
  size_t line = 0;
  if (!isa_.settle(b, target.offset, field, message, line) && (line < held_.line || (line == held_.line && seq < held_.seq)))
    held_ = HeldProblem{line, seq, std::move(message)};
  if (field == spilled) spool_error_ = sections.spool().write_at(file_at, spilled, 4);
  return true;
}

bool Core::directive_done(size_t section, uint64_t before) {
  sections.maybe_spill(sections.current);
  if (sections.current != section) {
    // Text fed at the back writes only to the current section: it owns
    // what it leaves behind with bytes in it.
    if (piece_ == 0 && sections.sections[section].size() != 0) touch(section);
    return true;
  }
  if (piece_ != 0 && sections.current_section().size() != before) return touch(section);
  return true;
}

[[gnu::noinline]] static common::Err<std::string> no_contents(const char* what, const section::Section& s) {
  return common::err(std::string(what) + " in section without contents: " + s.name);
}

common::Result<void, std::string> storable(const section::Section& s, const uint8_t* bytes, size_t n) {
  if (!s.has_contents())
    for (size_t i = 0; i < n; ++i)
      if (bytes[i] != 0) return no_contents("non-zero data", s);
  return {};
}

void Core::directive(const directive::Directive& d) {
  using K = directive::Kind;
  const Placement& p = isa_.directives;
  // A directive may look at the section's bytes.
  flush();
  if (d.kind == K::Global) {
    global(d.text);
    return;
  }
  const size_t at = sections.current;
  const uint64_t before = sections.current_section().size();
  uint64_t size = 0;  // of data
  bool data = true;
  switch (d.kind) {
    case K::Text: sections.switch_to(".text"); data = false; break;
    case K::Data: sections.switch_to(".data"); data = false; break;
    case K::Bss: sections.switch_to(".bss"); data = false; break;
    case K::Section: {
      const std::string_view name = section::section_name(d.text);
      sections.switch_to(p.section ? p.section(name) : name);
      data = false;
      break;
    }
    case K::Balign:
    case K::Align: {
      uint64_t n = d.count;
      if (d.kind == K::Align) {
        std::string message;
        if (!p.align(d.count, n, message)) {
          problem(p.growth_rank, std::move(message));
          return;
        }
      }
      const uint64_t pad = sections.current_section().padding_for(n);
      if (auto st = section::check_growth(sections, pad); !st) {
        problem(p.growth_rank, std::move(st.error()));
        return;
      }
      sections.advance(pad);
      // The linker places the section by its alignment: it takes the
      // strictest one asked for in it, or what was aligned here would not
      // stay aligned.
      if (section::Section& s = sections.current_section_mut(); n > s.align && std::has_single_bit(n)) s.align = n;
      data = false;
      break;
    }
    case K::String: size = d.text.size() + 1; break;
    case K::Zero: size = d.count; break;
    case K::Data1: size = 1; break;
    case K::Data2: size = 2; break;
    case K::Data4: size = 4; break;
    case K::Data8: size = 8; break;
    case K::Global: return;
  }
  common::Result<void, std::string> written;
  if (data) {
    if (auto st = section::check_growth(sections, size); !st) {
      problem(p.growth_rank, std::move(st.error()));
      return;
    }
    section::Section& sec = sections.current_section_mut();
    if (d.kind == K::Zero) {
      sec.advance(d.count);
    } else if (d.kind == K::String) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(d.text.data());
      written = storable(sec, bytes, d.text.size());
      if (written || p.keep_failed_write) {
        const uint8_t nul = 0;
        sec.emit_bytes(bytes, d.text.size());
        sec.emit_bytes(&nul, 1);
      }
    } else {
      uint8_t bytes[8] = {};
      if (!d.text.empty()) {
        // The linker writes the address; the addend travels in the
        // relocation and the bytes stay zero.
        if (!sec.has_contents()) written = no_contents("relocation", sec);
        if (written || p.keep_failed_write)
          push({SymbolStep::Kind::Relocation, p.abs64, static_cast<uint32_t>(at), names.intern(d.text), sec.size(),
                d.value, 0});
      } else {
        for (uint64_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint64_t>(d.value) >> (8 * i));
        written = storable(sec, bytes, size);
      }
      if (written || p.keep_failed_write) sec.emit_bytes(bytes, size);
    }
  }
  if (!directive_done(at, before)) return;
  if (!written) problem(p.write_rank, std::move(written.error()));
}

void Core::forget_local_labels() {
  // Only between back pieces, and only while no problem is known: the
  // text after a problem is not placed as it would be without it.
  if (!fronts_.empty() || piece_ != 0 || rank_ != INT_MAX || !recent_.empty()) return;
  if (info_.size() < names.size()) info_.resize(names.size());
  // A label that nothing but settled branches named, and that will not
  // be named again, would get no symbol at the end (`unwritten_label`):
  // its name, its place and its Define step go, and its number serves
  // the next new name.
  gone_.clear();
  // `unwritten_label` for a label that no relocation needs, with the
  // sections looked at once.
  quiet_.resize(sections.sections.size());
  for (size_t k = 0; k < quiet_.size(); ++k) quiet_[k] = quiet_section(k);
  names.age([&](uint32_t id) {
    NameInfo& ni = info_[id];
    if (ni.named || !ni.defined || !quiet_[ni.section] || !local_label(names.name(id))) return false;
    ni.needed = true;  // marks it gone until its Define step is dropped
    gone_.push_back(id);
    return true;
  });
  if (!gone_.empty() && isa_.local_label_steps) {
    back_.steps.keep_from(
        kept_at_,
        [&](SymbolStep::Kind kind, uint32_t id) { return kind != SymbolStep::Kind::Define || !info_[id].needed; },
        kept_steps_);
    // The branches fed since keep their places among the steps. A settled
    // one may name a forgotten label: nothing looks at its name again.
    const size_t from = kept_at_.steps;
    for (size_t k = branches_.size(); k-- > 0 && branches_[k].before >= from;)
      branches_[k].before = from + kept_steps_[branches_[k].before - from];
  }
  for (uint32_t id : gone_) info_[id] = NameInfo{};
  kept_at_ = back_.steps.mark();
}

size_t Core::mark_needed(const Part& part, const BranchList* branches) {
  size_t relocations = 0;
  for (uint32_t g : part.globals) info_[g].needed = true;
  const auto mark = [&](const SymbolStep& s) {
    if (s.kind == SymbolStep::Kind::Define) return;
    NameInfo& target = info_[s.id];
    if (s.kind == SymbolStep::Kind::Relocation || !target.defined || target.section != s.section ||
        !isa_.settles(s)) {
      target.needed = true;
      ++relocations;
    }
  };
  part.steps.each(mark);
  if (branches != nullptr)
    for (size_t k = 0; k < branches->size(); ++k)
      if ((*branches)[k].live) mark((*branches)[k].step);
  return relocations;
}

bool Core::quiet_section(size_t k) const {
  // A label keeps an otherwise empty section in the object.
  const section::Section& sec = sections.sections[k];
  return !sec.data.empty() || sec.spilled != 0 || !sec.has_contents();
}

bool Core::unwritten_label(uint32_t id) const {
  const NameInfo& ni = info_[id];
  return !ni.needed && ni.defined && local_label(names.name(id)) && quiet_section(ni.section);
}

uint32_t Core::symbol_of(uint32_t id) {
  // A name's symbol is looked up (or created) once, when the replay first
  // meets it, which is where the table would create it anyway.
  uint32_t& sym = info_[id].symbol;
  if (sym == UINT32_MAX) sym = static_cast<uint32_t>(symbols_.get_or_create(names.name(id)));
  return sym;
}

// Spilled bytes of one section, a window at a time: branch fields come in
// the order their bytes were written, so each window is read and written
// back once.
class Core::Window {
 public:
  // The 4-byte field at section offset `at`, or nullptr with `error` set.
  uint8_t* field(const section::Section& s, common::spool::Spool& spool, uint64_t at, int& error) {
    if (at >= from_ && at + 4 <= to_) return bytes_.get() + (at - from_);
    return load(s, spool, at, error);
  }
  int put_back(common::spool::Spool& spool) {
    if (!dirty_) return 0;
    dirty_ = false;
    return spool.write_at(file_at_, bytes_.get(), to_ - from_);
  }

 private:
  [[gnu::noinline]] uint8_t* load(const section::Section& s, common::spool::Spool& spool, uint64_t at, int& error) {
    if ((error = put_back(spool)) != 0) return nullptr;
    if (at < start_) extent_ = 0, start_ = 0;
    while (extent_ < s.extents.size() && start_ + s.extents[extent_].second <= at)
      start_ += s.extents[extent_++].second;
    if (extent_ == s.extents.size()) {
      error = EINVAL;
      return nullptr;
    }
    if (!bytes_) bytes_.reset(new uint8_t[kSize]);  // no zeros written
    from_ = at;
    to_ = std::min(start_ + s.extents[extent_].second, at + kSize);
    file_at_ = s.extents[extent_].first + (at - start_);
    if ((error = spool.read(file_at_, bytes_.get(), to_ - from_)) != 0) return nullptr;
    dirty_ = true;
    return bytes_.get();
  }

  static constexpr uint64_t kSize = uint64_t{1} << 20;
  std::unique_ptr<uint8_t[]> bytes_;
  uint64_t from_ = 0, to_ = 0, file_at_ = 0;
  size_t extent_ = 0;
  uint64_t start_ = 0;  // the section offset of extent `extent_`
  bool dirty_ = false;
};

void Core::replay_step(const SymbolStep& s, std::vector<Window>& windows, int& error, std::string& message) {
  switch (s.kind) {
    case SymbolStep::Kind::Define: {
      if (info_[s.id].symbol == UINT32_MAX && unwritten_label(s.id)) break;
      const bool placed = s.aux == steps::StepList::kAtPlace;
      symbols_.define_at(symbol_of(s.id), placed ? size_t{info_[s.id].section} : s.section,
                         placed ? info_[s.id].offset : s.offset);
      break;
    }
    case SymbolStep::Kind::Relocation:
      symbols_.add_relocation_at(s.section, s.offset, symbol_of(s.id), s.addend, s.r_type);
      break;
    case SymbolStep::Kind::Branch: {
      const NameInfo& target = info_[s.id];
      if (!target.defined || target.section != s.section || !isa_.settles(s)) {
        symbols_.add_relocation_at(s.section, s.offset, symbol_of(s.id), isa_.branch_addend(s), s.r_type);
        break;
      }
      section::Section& sec = sections.sections[s.section];
      // A branch where there are no contents already has its problem.
      if (!sec.has_contents()) break;
      uint8_t* field;
      if (s.offset >= sec.spilled) {
        field = sec.data.data() + (s.offset - sec.spilled);
      } else {
        if (error != 0) break;
        field = windows[s.section].field(sec, sections.spool(), s.offset, error);
        if (field == nullptr) break;
      }
      size_t line = 0;
      if (!isa_.settle(s, target.offset, field, message, line))
        problem_at(isa_.branch_rank, line, std::move(message));
      break;
    }
  }
}

void Core::replay(const Part& part, const BranchList* branches, std::vector<Window>& windows, int& error) {
  std::string message;
  uint64_t done = 0;
  size_t next = 0;
  const size_t count = branches != nullptr ? branches->size() : 0;
  // The branches that come before step `done`.
  const auto branches_before = [&](uint64_t steps) {
    for (; next < count && (*branches)[next].before <= steps; ++next)
      if ((*branches)[next].live) replay_step((*branches)[next].step, windows, error, message);
  };
  part.steps.each([&](const SymbolStep& s) {
    branches_before(done++);
    replay_step(s, windows, error, message);
  });
  branches_before(UINT64_MAX);
}

Object Core::finish(common::spool::Spool* sink) {
  flush();
  if (rank_ < isa_.branch_rank) return common::err(std::move(problem_));

  // The symbol table in the order of the logical text: the front pieces,
  // the last one given first, then the rest. A branch to a label of its
  // own section gets its displacement, any other branch a relocation.
  // Local ".L" labels that no relocation names are left out of the object,
  // so they get no symbol; the symbols that are written keep their order.
  info_.resize(names.size());
  // The symbols are made from here on; what waited in their place goes.
  for (size_t id = 0; id < info_.size(); ++id) info_[id].symbol = UINT32_MAX;
  // The relocations are counted first: a table grown as they come would
  // hold twice their room at its peak.
  size_t relocations = mark_needed(back_, &branches_);
  for (const Part& p : fronts_) relocations += mark_needed(p, nullptr);
  symbols_.relocations.reserve(relocations);
  for (size_t k = fronts_.size(); k-- > 0;)
    for (uint32_t g : fronts_[k].globals) symbols_.add_global(names.name(g));
  for (uint32_t g : back_.globals) symbols_.add_global(names.name(g));
  size_t needed = 0;
  for (uint32_t id = 0; id < info_.size(); ++id) needed += !unwritten_label(id);
  // The ".globl" names are among them.
  symbols_.reserve(needed);
  // A branch field in spilled bytes is settled in a window of them.
  std::vector<Window> windows(sections.sections.size());
  int error = spool_error_;
  for (size_t k = fronts_.size(); k-- > 0;) replay(fronts_[k], nullptr, windows, error);
  // The branches fed at the back were settled as their labels were
  // placed; the first of their problems counts where they stand, after
  // the front pieces.
  if (held_.seq != UINT64_MAX) problem_at(isa_.branch_rank, held_.line, std::move(held_.message));
  replay(back_, &branches_, windows, error);
  for (Window& w : windows)
    if (error == 0) error = w.put_back(sections.spool());
  if (error != 0) return common::err("cannot read back the object's bytes: " + std::string(std::strerror(error)));
  if (rank_ != INT_MAX) return common::err(std::move(problem_));
  // The object needs none of this any more; dropping it now keeps it out
  // of the peak while the object is written.
  fronts_ = {};
  back_ = Part(isa_.short_branch);
  branches_.clear();

  symbols_.finalize();
  // A label that got its symbol from a relocation or ".globl" alone, not
  // from a step of its own, stands where it was placed last.
  for (symbol::SymbolEntry& s : symbols_.symbols) {
    if (s.section) continue;
    const uint32_t id = names.find(s.name);
    if (id == name_index::NameIndex::kNone || !info_[id].defined) continue;
    s.section = uint32_t{info_[id].section};
    s.value = info_[id].offset;
  }
  info_.clear();
  names = name_index::NameIndex();
  return elf::write_elf(sections, symbols_, isa_.elf, sink);
}

}  // namespace as::stream
