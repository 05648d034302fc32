// Text handed to the assembler in pieces gives the object of the whole
// text: functions fed one by one, the data prelude fed last but standing
// first, the float pool after the functions.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "as/x86_64/assemble.h"

namespace {

const std::string kFixtures = std::string(__FILE__).substr(0, std::string(__FILE__).rfind('/')) + "/fixtures/";

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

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

std::string logical(const std::vector<Piece>& pieces) {
  std::string whole;
  for (const Piece& p : pieces) whole = p.front ? p.text + whole : whole + p.text;
  return whole;
}

TEST(AsStream, CodeGeneratorPiecesGiveTheObjectOfTheWholeText) {
  // Back-end output split where the driver splits it: the prelude ends with
  // the first "\t.text", each function starts at its ".globl", the pool at
  // the last ".section .rodata".
  const std::string text = slurp(kFixtures + "mix.s");
  ASSERT_FALSE(text.empty());
  const size_t prelude_end = text.find("\t.text\n") + 7;
  const size_t pool = text.rfind("\t.section .rodata\n");
  ASSERT_LT(prelude_end, pool);
  std::vector<Piece> pieces;
  size_t at = prelude_end;
  while (at < pool) {
    size_t next = text.find("\t.globl", at + 1);
    if (next == std::string::npos || next > pool) next = pool;
    pieces.push_back({false, text.substr(at, next - at)});
    at = next;
  }
  ASSERT_GE(pieces.size(), 8u);
  pieces.push_back({true, text.substr(0, prelude_end)});
  pieces.push_back({false, text.substr(pool)});
  ASSERT_EQ(logical(pieces), text);
  auto whole = as::x86_64::assemble::assemble(text);
  ASSERT_TRUE(whole.ok()) << whole.error();
  auto pieced = stream(pieces);
  ASSERT_TRUE(pieced.ok()) << pieced.error();
  EXPECT_TRUE(*pieced == *whole);
  // Empty pieces anywhere change nothing.
  pieces.insert(pieces.begin() + 3, Piece{false, ""});
  pieces.push_back({true, ""});
  pieced = stream(pieces);
  ASSERT_TRUE(pieced.ok()) << pieced.error();
  EXPECT_TRUE(*pieced == *whole);
}

TEST(AsStream, FrontPiecesStandFirstInSymbolAndGlobalOrder) {
  const std::vector<std::vector<Piece>> cases = {
      // A name placed by a front piece that later text branches to.
      {{false, "\t.globl a\njmp y\nnop\nx:\nret\n"},
       {true, "\t.section .rodata\n\t.globl b\ny:\n\t.byte 1\n\t.globl a\n\t.text\n"}},
      // Two front pieces: the later one stands first.
      {{false, "\tcall f\n\tleaq .LC1(%rip), %rax\n\tleaq .LC0(%rip), %rax\n"},
       {true, "\t.section .rodata\n.LC0:\n\t.string \"a\"\n\t.text\n"},
       {true, "\t.data\n\t.globl g\ng:\n\t.quad .LC0+1\n.LC1:\n\t.byte 2\n\t.text\n"},
       {false, "\t.section .rodata\n\t.align 8\n.LCf_0:\n\t.quad 7\n\t.globl f\n"}},
      // Sections created by the front piece only.
      {{false, "\tret\n"}, {true, "\t.section .init_data\nd:\n\t.long 5\n\t.text\n"}},
  };
  for (const auto& pieces : cases) {
    const std::string whole_text = logical(pieces);
    SCOPED_TRACE(whole_text);
    auto whole = as::x86_64::assemble::assemble(whole_text);
    ASSERT_TRUE(whole.ok()) << whole.error();
    auto pieced = stream(pieces);
    ASSERT_TRUE(pieced.ok()) << pieced.error();
    EXPECT_TRUE(*pieced == *whole);
  }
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
