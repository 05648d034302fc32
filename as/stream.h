// Assembly text handed over in pieces, assembled as if the pieces were one
// text: what the three assemblers share of a run. Each target supplies its
// line reader (`Lines`, see `Stream`) and a row of facts (`Isa`): how its
// branches are settled and in which order its problems win.
#pragma once

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/block_list.h"
#include "as/directive.h"
#include "as/elf.h"
#include "as/line.h"
#include "as/line_memo.h"
#include "as/name_index.h"
#include "as/section.h"
#include "as/steps.h"
#include "as/symbol.h"
#include "common/result.h"

namespace as::stream {

using steps::SymbolStep;
using Object = common::Result<std::vector<uint8_t>, std::string>;

// How a target places directives: the ranks of their problems and the few
// choices that differ between targets.
struct Placement {
  uint32_t abs64;   // the ELF type of an 8-byte symbol address
  int growth_rank;  // of a section that cannot grow, or an alignment out of range
  int write_rank;   // of data that a section cannot hold
  // Data that a section cannot hold still takes its room (and an address
  // its relocation), as if it had been zeros.
  bool keep_failed_write;
  // The section that the name of a Section directive stands for; null:
  // the section of that name.
  std::string_view (*section)(std::string_view name);
  // The bytes that an Align directive of count n aligns to; false, with a
  // message, when n is out of range. Null where no spelling means Align.
  bool (*align)(uint64_t n, uint64_t& bytes, std::string& message);
};

// Data for a section without contents must be zeros: anything else would be
// lost. "non-zero data in section without contents: {name}" otherwise.
common::Result<void, std::string> storable(const section::Section& s, const uint8_t* bytes, size_t n);

// A problem has a rank by its kind and a line; the lowest rank wins, then
// the earliest line, then the first found. A problem of rank 0 ends the
// walk: nothing fed later is read.
struct Isa {
  elf::ElfTarget elf;
  uint64_t text_align;
  steps::ShortBranch short_branch;
  int layout_rank;      // of a front piece placing something where it may not
  int label_rank;       // of a label placed a second time
  int parse_only_rank;  // after a problem of this rank or lower, lines are only read
  int branch_rank;      // of a branch that cannot reach; a problem of lower rank ends the run before branches are settled
  // Whether branch `s` to a label of its own section is settled in place
  // (otherwise it keeps its relocation).
  bool (*settles)(const SymbolStep& s);
  // Fills `field`, the 4-byte field of branch `s`, for a label at offset
  // `target`; false with a message (and the line it counts for) when the
  // field cannot hold the distance.
  bool (*settle)(const SymbolStep& s, uint64_t target, uint8_t* field, std::string& message, size_t& line);
  // The addend of the relocation of a branch that is not settled.
  int64_t (*branch_addend)(const SymbolStep& s);
  const directive::Dialect* dialect;
  Placement directives;
  // Whether a ".L" label gets a symbol-table step of its own; otherwise
  // it gets a symbol only when a relocation names it.
  bool local_label_steps;
};

// The state of a run, and what a target's line reader may do with it.
//
// Nothing keeps a view into a piece: names are copied, once each, into the
// name index, so the run holds about the object being built. Instruction
// bytes gather in a block and join the section a block at a time; a line
// that looks at the section in any other way `flush`es first.
class Core {
 public:
  explicit Core(const Isa& isa);
  // It points into itself.
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  section::SectionManager sections;
  name_index::NameIndex names;

  // The number of the current line, counting the lines of every piece in
  // the order fed.
  size_t line() const { return line_; }
  bool front() const { return piece_ != 0; }
  // `message` as a problem of the current line: "line {n}: {message}".
  std::string at_line(std::string_view message) const;
  // Records a problem of the current line.
  void problem(int rank, std::string message) { problem_at(rank, line_, std::move(message)); }
  void problem_at(int rank, size_t line, std::string message);
  bool stopped() const { return rank_ == 0; }
  bool parse_only() const { return rank_ <= isa_.parse_only_rank; }

  // Marks `section` as written to or labelled by the current piece; a
  // front piece may only touch sections nothing fed before it touched.
  // False, with a problem, when it may not.
  bool touch(size_t section) {
    if (section < owner_.size()) {
      const uint32_t owner = owner_[section];
      if (owner == piece_ + 1 || (owner != 0 && piece_ == 0)) return true;
    }
    return touch_first(section);
  }
  bool touch() { return touch(sections.current); }
  // Places label `name` at the current offset, with a Define step unless
  // `step` is false (the name then gets a symbol only when a relocation
  // names it). A name placed before, by any piece, is a problem of the
  // current line and stays where it was.
  void define(std::string_view name, bool step = true);
  // A Define step pushed here names a place of its own: `define` places
  // labels.
  void push(const SymbolStep& s) {
    if (s.kind == SymbolStep::Kind::Branch && piece_ == 0) {
      push_branch(s);
      return;
    }
    part_->steps.push_back(s);
    if (s.kind != SymbolStep::Kind::Define) name(s.id);
  }
  // A ".globl" name, kept with its piece so that the names come out in
  // the order of the logical text.
  void global(std::string_view name) {
    const uint32_t id = names.intern(name);
    part_->globals.push_back(id);
    this->name(id);
  }
  // Places directive `d` of the current line, with its problems.
  void directive(const directive::Directive& d);

  // The current offset, the block included.
  uint64_t offset() const { return sections.current_offset() + blocked_; }
  // Adds `n` instruction bytes to the block, from `bytes`, where
  // kMaxInstruction bytes may be read; false (nothing done) when the
  // current section has no contents or no room for them.
  bool append(const uint8_t* bytes, size_t n) {
    const section::Section& s = sections.current_section();
    if (!s.has_contents() || s.size() + blocked_ > section::kMaxSectionSize - kMaxInstruction ||
        n > kMaxInstruction)
      return false;
    std::memcpy(block_ + blocked_, bytes, kMaxInstruction);  // all of them: one fixed-size copy
    blocked_ += n;
    if (blocked_ >= kBlock) flush();
    return true;
  }
  // Sends the block on to the current section.
  void flush() {
    if (blocked_ == 0) return;
    std::vector<uint8_t>& data = sections.current_section_mut().data;
    data.insert(data.end(), block_, block_ + blocked_);
    blocked_ = 0;
    sections.maybe_spill(sections.current);
  }
  // Keeps the bytes of the current line for its next occurrence: only for
  // a line whose bytes depend on its text alone.
  void remember(const uint8_t* bytes, size_t n) {
    if (windowed_ && n <= line_memo::LineMemo::kMaxBytes)
      memo_.remember(line_start_, bytes, static_cast<uint8_t>(n));
  }

  // The pieces; `read` reads each line that the memo does not know.
  template <typename Lines>
  void feed(std::string_view text, Lines& lines);
  template <typename Lines>
  void feed_front(std::string_view text, Lines& lines);
  // See `Stream::forget_local_labels`.
  void forget_local_labels();
  // With a `sink` a long object's bytes go there, and the vector holds
  // what the sink could not take (see `elf::write_elf`).
  Object finish(common::spool::Spool* sink = nullptr);

  static constexpr size_t kMaxInstruction = line_memo::LineMemo::kMaxBytes;

 private:
  // What is known of a numbered name: where its label stands, and its
  // symbol once it has one.
  // One per name, so 16 bytes: a section number takes 29 bits (a run
  // never holds half a billion sections).
  struct NameInfo {
    uint64_t offset = 0;
    // While lines are fed no name has a symbol yet: until its label is
    // placed, this is the last branch waiting for it (kNoBranch: none).
    uint32_t symbol = UINT32_MAX;
    uint32_t section : 29 = 0;
    uint32_t defined : 1 = 0;
    uint32_t needed : 1 = 0;  // a relocation names it, or ".globl" does
    // While lines are fed: something other than a settled branch has
    // named it, so it cannot be forgotten.
    uint32_t named : 1 = 0;
  };
  static_assert(sizeof(NameInfo) == 16);
  // The steps and ".globl" names of pieces that stand together.
  struct Part {
    explicit Part(steps::ShortBranch shape) : steps(shape) {}
    steps::StepList steps;
    std::vector<uint32_t> globals;  // name numbers, in line order
  };

  // A branch fed at the back that is not settled yet: settled once its
  // label is placed in its own section, a relocation otherwise. Branches
  // never reach across functions, so few wait at any time; the rest are
  // relocations that the object keeps anyway. Many wait in a big function
  // whose branches run forward over much of it (a long switch): they are
  // kept in blocks, so that no growth holds them twice.
  static constexpr uint32_t kNoBranch = UINT32_MAX;
  struct Branch {
    SymbolStep step;
    uint64_t before = 0;  // the back steps pushed before it
    uint64_t seq = 0;     // its number among the branches fed at the back
    uint32_t next = kNoBranch;  // the branch waiting for the same label before it, or kNoBranch
    bool live = true;           // false once settled
  };
  using BranchList = common::block_list::BlockList<Branch, 10>;
  // The problem of the first branch, in line order and then in the order
  // fed, that cannot reach its label.
  struct HeldProblem {
    size_t line = SIZE_MAX;
    uint64_t seq = UINT64_MAX;
    std::string message;
  };

  // Marks name `id` as one that must stay known to the end.
  void name(uint32_t id) {
    if (id >= info_.size()) info_.resize(names.size());
    info_[id].named = true;
  }
  void push_branch(const SymbolStep& s);
  void settle_recent();
  // Branch `b` with its label placed: settled in place when it can be,
  // kept for a relocation otherwise; false when kept.
  bool settle_early(const SymbolStep& b, uint64_t seq);
  // The branches waiting for label `id`, which has just been placed.
  void label_placed(uint32_t id);
  void drop_settled();

  template <typename Lines>
  void walk(std::string_view text, Lines& lines);
  // Labels and directives are placed here; an instruction line goes to
  // `lines.instruction`.
  template <typename Lines>
  void read(Lines& lines, std::string_view raw, bool terminated);
  void reserve_for(std::string_view text);
  void begin_front();
  void end_front(size_t resume, size_t known);
  void end_walk(size_t lines);
  bool touch_first(size_t section);
  // After a directive that began in section `section` of size `before`:
  // ownership as the directive changed things. False when a front piece
  // wrote where it may not.
  bool directive_done(size_t section, uint64_t before);
  // `flush` for the walk's loop, which comes out slower with its body inline.
  void flush_out_of_line();
  // What `join_run` left to the walk: the known line it was given (None),
  // a line to read (Read), or a line to look up again (Look).
  enum class Run : uint8_t { None, Read, Look };
  // Joins to the block the line at `reader.pos`, which the memo knows
  // (`len`, `size`; its bytes are at the end of the block), and the known
  // lines after it up to `windowed_end`, in a loop of its own: with no call
  // in it, what it needs stays in registers. For text fed at the back
  // while lines are placed, into a section with room for a whole block.
  Run join_run(const char* chars, size_t windowed_end, line::LineReader& reader, size_t& blocked, size_t len,
               uint8_t size);
  // Marks the names that `part` needs a symbol for; the number of its
  // relocations.
  size_t mark_needed(const Part& part, const BranchList* branches);
  bool unwritten_label(uint32_t id) const;
  // Whether a local label placed in section `k` may go unwritten.
  bool quiet_section(size_t k) const;
  static bool local_label(std::string_view name) { return name.size() >= 2 && name[0] == '.' && name[1] == 'L'; }
  uint32_t symbol_of(uint32_t id);
  // Spilled bytes of a section whose branches are being settled.
  class Window;
  // Symbols, relocations and settled branches of `part`. A branch field in
  // spilled bytes is settled in `windows[section]`; `error` takes the errno
  // of a spool that fails.
  // The branches of `branches` are replayed among the steps of `part`.
  void replay(const Part& part, const BranchList* branches, std::vector<Window>& windows, int& error);
  void replay_step(const SymbolStep& s, std::vector<Window>& windows, int& error, std::string& message);

  const Isa& isa_;
  symbol::SymbolTable symbols_;
  // In blocks, so that it grows with the names without room to spare.
  common::block_list::BlockList<NameInfo> info_;
  line_memo::LineMemo memo_;
  Part back_;                 // the pieces given to `feed`, in order
  // Where `forget_local_labels` left off: the back steps before these are
  // not looked at again.
  steps::StepList::Mark kept_at_;
  // Scratch of `forget_local_labels`.
  std::vector<uint32_t> gone_, kept_steps_;
  std::vector<uint8_t> quiet_;  // per section: a label there needs no symbol of its own
  std::vector<Part> fronts_;  // the pieces given to `feed_front`; each stands before the ones given earlier
  // The branches fed at the back that are kept, in order; `dead_` of them
  // are settled and wait to be dropped, which they are once they are half
  // the list and a few hundred: a record is 64 bytes, and the file's
  // records stay to its end.
  BranchList branches_;
  size_t dead_ = 0;
  uint64_t branch_seq_ = 0;
  // Branches of the line being placed whose labels are placed.
  std::vector<Branch> recent_;
  HeldProblem held_;
  int spool_error_ = 0;  // of a settled field in spilled bytes
  Part* part_ = &back_;       // the part of the piece being read
  uint32_t piece_ = 0;        // 0: fed at the back; k: the k-th front piece
  // Per section: 0 untouched, else 1 + the piece that first wrote to it
  // or placed a label in it.
  std::vector<uint32_t> owner_;
  size_t initial_sections_ = 0;
  size_t lines_ = 0;  // lines fed before the current piece
  size_t line_ = 0;
  int rank_ = INT_MAX;
  size_t problem_line_ = 0;
  std::string problem_;
  directive::Directive directive_;  // of the line being read
  std::string scratch_;             // its decoded string
  // The line being read, for `remember`.
  const char* line_start_ = nullptr;
  bool windowed_ = false;
  static constexpr size_t kBlock = 4096;
  size_t blocked_ = 0;
  uint8_t block_[kBlock + kMaxInstruction];
};

template <typename Lines>
void Core::feed(std::string_view text, Lines& lines) {
  reserve_for(text);
  walk(text, lines);
}

template <typename Lines>
void Core::feed_front(std::string_view text, Lines& lines) {
  // The piece starts the logical text, so it starts in ".text"; the text
  // fed before it was assembled as if it followed in ".text", and the run
  // carries on where that text left off.
  const size_t resume = sections.current;
  const size_t known = sections.sections.size();
  begin_front();
  walk(text, lines);
  end_front(resume, known);
}

template <typename Lines>
void Core::walk(std::string_view text, Lines& lines) {
  if (stopped()) return;
  const bool front = piece_ != 0;
  line::LineReader reader(text);
  std::string_view raw;
  // What a remembered line needs to know, taken again after every other
  // line: the end of the current section (the block included), and the
  // end below which a remembered line joins it directly (0 when lines are
  // only read, in a front piece, or when the section has no contents).
  // Remembered lines only add to the block.
  bool stale = true;
  uint64_t at = 0;
  uint64_t room = 0;
  size_t blocked = blocked_;
  const char* const chars = text.data();
  // Lines starting before this offset have a full window after them.
  const size_t windowed_end =
      text.size() >= line_memo::LineMemo::kWindow ? text.size() - line_memo::LineMemo::kWindow + 1 : 0;
  constexpr uint64_t kRoom = section::kMaxSectionSize - kMaxInstruction + 1;
  while (true) {
    // Most lines are moves and arithmetic that the code generator writes
    // over and over: one seen before gives its bytes again without being
    // read, and in a section with contents and room to spare they need no
    // check and join the block directly. Any other line is read by `lines`.
    const bool windowed = reader.pos < windowed_end;
    uint8_t size;
    size_t len;
    if (windowed && memo_.find(chars + reader.pos, block_ + blocked, size, len)) {
      const Run run = !front && !parse_only() ? join_run(chars, windowed_end, reader, blocked, len, size) : Run::None;
      if (run == Run::Look) {
        stale = true;
        continue;
      }
      if (run == Run::None) {
        if (stale) {
          const section::Section& cur = sections.current_section();
          at = cur.size() + blocked;
          room = cur.has_contents() && !front && !parse_only() ? kRoom : 0;
          stale = false;
        }
        bool join = at < room;
        if (!join) {
          if (parse_only()) {
            reader.pos += len;
            ++reader.number;
            continue;
          }
          // A front piece may only add to a section it owns.
          join = front && sections.current_section().has_contents() && at < kRoom;
          if (join) {
            line_ = lines_ + reader.number + 1;
            blocked_ = blocked;
            if (!touch()) {
              if (stopped()) return;
              reader.pos += len;
              ++reader.number;
              stale = true;
              continue;
            }
          }
        }
        if (join) {
          reader.pos += len;
          ++reader.number;
          at += size;
          blocked += size;
          if (blocked >= kBlock) {
            blocked_ = blocked;
            flush_out_of_line();
            blocked = 0;
          }
          continue;
        }
      }
    }
    stale = true;
    const size_t line_start = reader.pos;
    if (!reader.next(raw)) break;
    line_ = lines_ + reader.number;
    line_start_ = chars + line_start;
    windowed_ = line_start < windowed_end;
    blocked_ = blocked;
    read(lines, raw, reader.terminated);
    blocked = blocked_;
    if (stopped()) return;
  }
  blocked_ = blocked;
  end_walk(reader.number);
}

template <typename Lines>
void Core::read(Lines& lines, std::string_view raw, bool terminated) {
  std::string_view text;
  switch (line::shape(raw, Lines::strip_comment, text)) {
    case line::Shape::Empty: return;
    case line::Shape::Label:
      if (parse_only()) return;
      if (touch()) define(text, isa_.local_label_steps || !local_label(text));
      return;
    case line::Shape::Directive:
      // A line that cannot be read ends the walk.
      if (auto st = directive::parse(text, *isa_.dialect, directive_, scratch_); !st) {
        problem(0, at_line(st.error()));
        return;
      }
      if (!parse_only()) directive(directive_);
      return;
    case line::Shape::Instruction:
      if (auto st = lines.read(text, terminated && text.end() == raw.end()); !st) {
        problem(0, at_line(st.error()));
        return;
      }
      lines.place(*this);
      // Its bytes are in: a branch of it to a placed label is settled.
      if (!recent_.empty()) settle_recent();
      return;
  }
}

// Assembles text handed over in pieces as if the pieces were one text.
//
// Problems come out of `finish` with the precedence of one whole text, by
// the target's ranks, in the order the pieces were fed; line numbers in
// "line N: " count the lines in that order too: where a front piece stands
// in the whole text is not known while the pieces before it are fed.
//
// `Lines` gives the target's row, `kIsa`, how a comment ends a line:
//   static std::string_view strip_comment(std::string_view raw);
// and reads an instruction line that the memo does not know, then places it:
//   common::Result<void, std::string> read(std::string_view text, bool terminated);
//   void place(Core& core);
// (`text` is the trimmed line, its comment dropped; with `terminated` the
// byte just past it may be read, and it is "\n" or "\r"). A line that
// cannot be read ends the walk.
template <typename Lines>
class Stream {
 public:
  Stream() : core_(Lines::kIsa) {}
  // Assembles the next piece: whole lines (a piece ends with '\n' or is empty).
  // The text need not outlive the call: nothing may keep views into it.
  void feed(std::string_view text) { core_.feed(text, lines_); }
  // Assembles a piece that belongs, in the logical text, BEFORE everything
  // fed so far (the data prelude -- string literals, globals, ".text" -- which
  // the code generator only knows once every function is done). Its bytes and
  // labels must go to sections that nothing fed so far has written to or
  // defined labels in; it is an error otherwise. Symbols, relocations and
  // ".globl" names come out in the order of the logical text.
  void feed_front(std::string_view text) { core_.feed_front(text, lines_); }
  // A promise of the caller: no text fed from now on names a ".L" label
  // placed so far (the code generator's block labels carry their
  // function's name, its other labels a number of the whole run, and the
  // prelude's labels are fed in front). Such labels that only branches
  // settled in place have named leave no trace in the object, so they
  // are forgotten: what is held then grows with the object's symbols and
  // relocations, not with every label of the run.
  void forget_local_labels() { core_.forget_local_labels(); }
  // How many bytes of a section are held before they go to the spool.
  void spill_at(uint64_t bytes) { core_.sections.spill_at = bytes; }
  // Settles branches, symbols and relocations and writes the ELF object,
  // into the vector or, given a `sink`, there first. Called once, last.
  Object finish(common::spool::Spool* sink = nullptr) { return core_.finish(sink); }

 private:
  Core core_;
  Lines lines_;
};

// The object of one whole text, or a one-line message naming its problem.
template <typename Lines>
Object assemble(std::string_view text) {
  Stream<Lines> s;
  s.feed(text);
  return s.finish();
}

}  // namespace as::stream
