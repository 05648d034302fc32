// The x86-64 assembler's own cases of text in pieces: which problem wins,
// and lines the memo gives again (the cases all three share are in
// ../stream_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "as/x86_64/assemble.h"

namespace {

struct Piece {
  bool front;
  std::string text;
};

// Feeds the pieces in the order given; the logical text puts each front
// piece before everything given before it.
common::Result<std::vector<uint8_t>, std::string> stream(const std::vector<Piece>& pieces) {
  as::x86_64::assemble::Stream s;
  for (const Piece& p : pieces) {
    // A copy that dies after the call: the stream may keep no view into it.
    std::string text = p.text;
    if (p.front) s.feed_front(text);
    else s.feed(text);
    std::fill(text.begin(), text.end(), '?');
  }
  return s.finish();
}

TEST(AsStream, ProblemsOfPiecedText) {
  struct Case {
    std::vector<Piece> pieces;
    const char* message;
  } cases[] = {
      // Lines count in the order fed.
      {{{false, "nop\n\n"}, {true, "\t.data\n.foo\n"}}, "line 4: unknown directive: .foo"},
      {{{false, "foo %rax\n"}, {true, "\t.data\n\t.bar\n"}}, "line 3: unknown directive: .bar"},
      // A front piece may not move what earlier text placed.
      {{{false, "ret\n"}, {true, "\t.section .rodata\n\t.text\n\tnop\n"}}, "prelude writes to section .text after code"},
      {{{false, "ret\n"}, {true, "x:\n"}}, "prelude writes to section .text after code"},
      {{{false, "\t.data\n\t.byte 1\n\t.text\n"}, {true, "\t.data\n\t.align 4\n\t.text\n"}},
       "prelude writes to section .data after code"},
      {{{false, "\t.data\ny:\n\t.text\n"}, {true, "\t.data\n\t.byte 0\n\t.text\n"}},
       "prelude writes to section .data after code"},
      {{{true, "\t.data\n\t.byte 0\n\t.text\n"}, {true, "\t.data\n\t.byte 0\n\t.text\n"}},
       "prelude writes to section .data after code"},
      {{{false, "ret\n"}, {true, "\t.data\n\t.byte 0\n"}}, "prelude ends in section .data, not .text"},
      {{{false, "\t.section a\n\t.text\n"}, {true, "\t.section b\n\t.text\n"}},
       "prelude creates section b after code created a"},
      // A name placed twice, by any pieces: the second place in the order fed.
      {{{false, "jmp x\nx:\nret\n"}, {true, "\t.section .rodata\nx:\n\t.byte 1\n\t.text\n"}},
       "line 5: label x is already defined"},
      {{{true, "\t.section .rodata\nx:\n\t.text\n"}, {true, "\t.data\nx:\n\t.text\n"}},
       "line 5: label x is already defined"},
      // The first sizing problem in the order fed wins over writing problems.
      {{{false, "\t.bss\n\t.byte 1\n\t.text\n"}, {true, "\t.data\n\t.zero 2147483648\n\t.text\n"}},
       "section .data is too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto r = stream(c.pieces);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.message);
  }
}

}  // namespace

namespace {

// The object of `text`, or its error message prefixed with "error: ".
std::string object_of(const std::string& text) {
  auto r = as::x86_64::assemble::assemble(text);
  if (!r) return "error: " + r.error();
  return std::string(r->begin(), r->end());
}

}  // namespace

// Lines seen before give their bytes again without being read; that must
// change nothing: the same lines written so that they are always read
// (a blank instead of the leading tab) give the same object, and a line
// remembered in a section with contents is still refused where there are
// none.
TEST(AsStream, RepeatedLinesGiveWhatReadingThemGives) {
  const std::vector<std::string> lines = {
      "movq\t-24(%rbp), %rax", "addq\t%rcx, %rax", "movq\t%rax, -16(%rbp)", "ret",
      "movsd\t%xmm0, -8(%rbp)", "movq\t$5, %rax\r", "leaq\t-32(%rbp), %rax"};
  std::string remembered = ".text\n", read = ".text\n";
  for (int round = 0; round < 3; ++round) {
    for (const std::string& l : lines) {
      remembered += "\t" + l + "\n";
      read += " " + l + "\n";
    }
    remembered += "f" + std::to_string(round) + ":\n";
    read += "f" + std::to_string(round) + ":\n";
  }
  // Long enough that every line above can be looked up.
  remembered += "# " + std::string(64, '-') + "\n";
  read += "# " + std::string(64, '-') + "\n";
  const std::string object = object_of(read);
  ASSERT_EQ(object.rfind("error: ", 0), std::string::npos) << object;
  EXPECT_EQ(object_of(remembered), object);

  EXPECT_EQ(object_of(".text\n\taddq\t%rcx, %rax\n.bss\n\taddq\t%rcx, %rax\n# " + std::string(64, '-') + "\n"),
            "error: non-zero data in section without contents: .bss");
}
