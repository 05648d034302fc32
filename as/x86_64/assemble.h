// Assembler entry: assembly text to an ELF64 relocatable object.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "as/x86_64/encoder.h"
#include "as/x86_64/line_memo.h"
#include "as/name_index.h"
#include "as/section.h"
#include "as/steps.h"
#include "as/symbol.h"
#include "as/x86_64/types.h"
#include "common/result.h"

// The two-pass x86-64 driver. Both passes run in one walk over the text,
// line by line; branch fields are settled at the end, once every label is
// placed. The text may come in pieces (`Stream`).
namespace as::x86_64::assemble {

// The object bytes, or a one-line message naming the first problem.
common::Result<std::vector<uint8_t>, std::string> assemble(std::string_view text);

using steps::SymbolStep;
// Nearly every branch is a jmp, jcc or call whose 32-bit field (R_X86_64_PLT32)
// ends the instruction.
using StepList = steps::StepList<4, 4>;

// Assembles x86-64 text handed over in pieces, as if the pieces were one text.
//
// Nothing keeps a view into a piece: names are copied, once each, into the
// stream's name index, so the stream holds about the object being built.
// Problems come out of `finish` with the precedence of one whole text: a
// bad line first (the first one fed), then the first sizing problem, then
// the first writing problem, in the order the pieces were fed. Line
// numbers in "line N: " count the lines in that order too: where a front
// piece stands in the whole text is not known while the pieces before it
// are fed.
class Stream {
 public:
  Stream();
  // Assembles the next piece: whole lines (a piece ends with '\n' or is empty).
  // The text need not outlive the call: nothing may keep views into it.
  void feed(std::string_view text);
  // Assembles a piece that belongs, in the logical text, BEFORE everything
  // fed so far (the data prelude -- string literals, globals, ".text" -- which
  // the code generator only knows once every function is done). Its bytes and
  // labels must go to sections that nothing fed so far has written to or
  // defined labels in; it is an error otherwise. Symbols, relocations and
  // ".globl" names come out in the order of the logical text.
  void feed_front(std::string_view text);
  // Settles branches, symbols and relocations and writes the ELF object.
  // Called once, last.
  common::Result<std::vector<uint8_t>, std::string> finish();

 private:
  // What is known of a numbered name: where its label stands (the last
  // definition in the logical text), the piece that placed it, and its
  // symbol once it has one.
  struct NameInfo {
    encoder::LabelPlace place;
    bool defined = false;
    bool needed = false;  // a relocation names it, or ".globl" does
    uint32_t piece = 0;   // 0: fed at the back; k: the k-th front piece
    size_t symbol = SIZE_MAX;
  };
  // The steps and ".globl" names of pieces that stand together.
  struct Part {
    StepList steps;
    std::vector<uint32_t> globals;  // name numbers, in line order
  };

  void walk(std::string_view text, Part& part, uint32_t piece);
  // Records a problem of fed text with the weight of a sizing problem.
  void fail_sizing(std::string message);
  // Marks `section` as written to or labelled by `piece`; a front piece may
  // only touch sections nothing fed before it touched.
  bool touch(size_t section, uint32_t piece);
  void mark_needed(const Part& part);
  // A local ".L" label that nothing needs: the object leaves it out, so it
  // gets no symbol.
  bool unwritten_label(uint32_t id) const;
  void replay(const Part& part);

  section::SectionManager sections_;
  symbol::SymbolTable symbols_;
  name_index::NameIndex names_;
  std::vector<NameInfo> info_;
  line_memo::LineMemo memo_;
  Part back_;                // the pieces given to `feed`, in order
  std::vector<Part> fronts_;  // the pieces given to `feed_front`; each stands before the ones given earlier
  // Per section: 0 untouched, else 1 + the piece (as in NameInfo) that first
  // wrote to it or placed a label in it.
  std::vector<uint32_t> owner_;
  size_t initial_sections_ = 0;
  size_t lines_ = 0;      // lines fed so far
  uint64_t fed_bytes_ = 0;
  std::string bad_line_, sizing_problem_, writing_problem_;
  bool bad_line_failed_ = false, sizing_failed_ = false, writing_failed_ = false;
};

// The directive steps. Pass 1 switches sections, records ".globl" names,
// aligns, and checks that the data fits; pass 2 writes the data of a
// directive that pass 1 accepted, queueing its relocation in `steps`.
common::Result<void, std::string> process_directive_pass1(const types::DirectiveView& d,
                                                          section::SectionManager& sections,
                                                          symbol::SymbolTable& symbols);
common::Result<void, std::string> process_directive_pass2(const types::DirectiveView& d,
                                                          section::SectionManager& sections,
                                                          name_index::NameIndex& names,
                                                          StepList& steps);

}  // namespace as::x86_64::assemble
