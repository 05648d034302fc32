// The three assemblers take their text in pieces as the
// driver hands it over (functions at the back, the data prelude in front,
// the float pool last) and give the object, or the problem, of the whole
// text; a front piece may only place things where nothing fed before it did.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "as/aarch64/assemble.h"
#include "as/riscv64/assemble.h"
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
  // Fed at the back, it ends a function: the stream then forgets labels.
  bool ends_functions = false;
};

using Object = common::Result<std::vector<uint8_t>, std::string>;

// The object, or "error: " and the message.
std::string outcome(const Object& r) {
  if (!r) return "error: " + r.error();
  return std::string(r->begin(), r->end());
}

// Feeds the pieces in the order given; the logical text puts each front
// piece before everything given before it.
template <typename Stream>
std::string stream(const std::vector<Piece>& pieces) {
  Stream s;
  for (const Piece& p : pieces) {
    // A copy that dies after the call: the stream may keep no view into it.
    std::string text = p.text;
    if (p.front) s.feed_front(text);
    else s.feed(text);
    if (p.ends_functions) s.forget_local_labels();
    std::fill(text.begin(), text.end(), '?');
  }
  return outcome(s.finish());
}

std::string logical(const std::vector<Piece>& pieces) {
  std::string whole;
  for (const Piece& p : pieces) whole = p.front ? p.text + whole : whole + p.text;
  return whole;
}

// Back-end output split where the driver splits it: the prelude ends with
// the first "\t.text", each function starts at its ".globl", the pool at
// the last ".section .rodata"; with `forget`, labels are forgotten after
// each function.
std::vector<Piece> driver_pieces(const std::string& text, bool forget) {
  const size_t prelude_end = text.find("\t.text\n") + 7;
  const size_t pool = text.rfind("\t.section .rodata\n");
  EXPECT_LT(prelude_end, pool);
  std::vector<Piece> pieces;
  size_t at = prelude_end;
  while (at < pool) {
    size_t next = text.find("\t.globl", at + 1);
    if (next == std::string::npos || next > pool) next = pool;
    pieces.push_back({false, text.substr(at, next - at), forget});
    at = next;
  }
  pieces.push_back({true, text.substr(0, prelude_end)});
  pieces.push_back({false, text.substr(pool)});
  EXPECT_EQ(logical(pieces), text);
  return pieces;
}

// The same for every target: the stream, the whole-text entry and the
// dialect of the small cases.
struct Target {
  const char* name;
  std::string (*stream)(const std::vector<Piece>&);
  Object (*assemble)(std::string_view);
  const char* fixture;
  const char* branch;   // a branch to "x"
  const char* address;  // the address of ".LC1" into a register
  const char* quad;     // the directive of an 8-byte value
  const char* align8;   // the argument of ".align" for 8 bytes
  const char* word;     // the directive of a 4-byte value
};

const Target kTargets[] = {
    {"aarch64", stream<as::aarch64::assemble::Stream>, as::aarch64::assemble::assemble, "aarch64_shop.s", "\tb x\n",
     "\tadrp x0, .LC1\n\tadd x0, x0, :lo12:.LC1\n", ".xword", "3", ".word"},
    {"riscv64", stream<as::riscv64::assemble::Stream>, as::riscv64::assemble::assemble, "riscv64_shop.s", "\tj x\n",
     "\tla a0, .LC1\n", ".dword", "3", ".word"},
    {"x86_64", stream<as::x86_64::assemble::Stream>, as::x86_64::assemble::assemble, "../x86_64/fixtures/mix.s",
     "\tjmp x\n", "\tleaq .LC1(%rip), %rax\n", ".quad", "8", ".long"},
};

std::string fill(std::string s, const Target& t) {
  for (size_t at; (at = s.find("@B")) != std::string::npos;) s.replace(at, 2, t.branch);
  for (size_t at; (at = s.find("@A")) != std::string::npos;) s.replace(at, 2, t.address);
  for (size_t at; (at = s.find("@Q")) != std::string::npos;) s.replace(at, 2, t.quad);
  for (size_t at; (at = s.find("@L")) != std::string::npos;) s.replace(at, 2, t.align8);
  for (size_t at; (at = s.find("@W")) != std::string::npos;) s.replace(at, 2, t.word);
  return s;
}

TEST(AsStreams, CodeGeneratorPiecesGiveTheObjectOfTheWholeText) {
  for (const Target& t : kTargets) {
    SCOPED_TRACE(t.name);
    const std::string text = slurp(kFixtures + t.fixture);
    ASSERT_FALSE(text.empty());
    const std::string whole = outcome(t.assemble(text));
    ASSERT_EQ(whole.rfind("error: ", 0), std::string::npos) << whole;
    for (bool forget : {false, true}) {
      SCOPED_TRACE(forget ? "labels forgotten after each function" : "labels kept");
      std::vector<Piece> pieces = driver_pieces(text, forget);
      ASSERT_GE(pieces.size(), 6u);
      EXPECT_TRUE(t.stream(pieces) == whole);
      // Empty pieces anywhere change nothing.
      pieces.insert(pieces.begin() + 3, Piece{false, "", forget});
      pieces.push_back({true, ""});
      EXPECT_TRUE(t.stream(pieces) == whole);
    }
  }
}

TEST(AsStreams, BackPiecesSplitAnywhereGiveWhatTheWholeTextGives) {
  // Objects and problems alike: the line memo, labels, branches settled or
  // out of reach and problems of every rank must not notice where a piece
  // ends.
  const std::vector<std::string> texts[] = {
      {
          slurp(kFixtures + "aarch64_shop.s"),
          "\tb.eq far\n\t.zero 1048576\nfar:\n\tret\n",
          "\tbogus x0\n\tb.eq far\n\t.zero 1048576\nfar:\n\tret\n",
          "\tb.eq far\n\t.zero 1048576\nfar:\n\tbogus x0\n",
          "\tmov x0, #1\n\tbogus x0\n\tmov x0, #1\n\t.bss\n\tmov x0, #1\n\t.text\n\t.frob\n",
          "\tmov x0, #1\n.bss\nl:\n\tb l\n",
      },
      {
          slurp(kFixtures + "riscv64_shop.s"),
          "\tbeq a0, a1, far\n\t.zero 8192\nfar:\n\tret\n",
          "\tbnez a0, far\n\t.zero 8192\nfar:\n\tfrob a0\n",
          "\tli a0, 1\n\tla a1, g\n\tli a0, 1\n\tla a2, g\n\t.bss\n\tli a0, 1\n",
      },
      {
          slurp(kFixtures + "../x86_64/fixtures/mix.s"),
          "\tje far\n\t.zero 300\nfar:\n\tret\n",
          "\tbogus %rax\n\tje far\n\t.zero 300\nfar:\n\tret\n",
          "\tmovq $1, %rax\n\tbogus %rax\n\tmovq $1, %rax\n\t.bss\n\tmovq $1, %rax\n\t.text\n\t.frob\n",
          "\tmovq $1, %rax\n.bss\nl:\n\tjmp l\n",
      },
  };
  static_assert(std::size(texts) == std::size(kTargets));
  for (size_t i = 0; i < std::size(kTargets); ++i) {
    const Target& t = kTargets[i];
    for (const std::string& text : texts[i]) {
      const std::string whole = outcome(t.assemble(text));
      // Every line boundary, or every tenth in a long text.
      std::vector<size_t> cuts;
      for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) cuts.push_back(at + 1);
      const size_t step = cuts.size() > 100 ? 10 : 1;
      for (size_t k = 0; k < cuts.size(); k += step) {
        SCOPED_TRACE(std::string(t.name) + "\n" + text.substr(0, cuts[k]));
        EXPECT_TRUE(t.stream({{false, text.substr(0, cuts[k])}, {false, text.substr(cuts[k])}}) == whole);
      }
    }
  }
}

TEST(AsStreams, FrontPiecesStandFirstInSymbolAndGlobalOrder) {
  const std::vector<std::vector<Piece>> cases = {
      // A name placed by a front piece that later text branches to.
      {{false, "\t.globl a\n@B\tret\nw:\n\tret\n"},
       {true, "\t.section .rodata\n\t.globl b\nx:\n\t.byte 1\n\t.globl a\n\t.text\n"}},
      // Two front pieces: the later one stands first.
      {{false, "\tcall f\n@A"},
       {true, "\t.section .rodata\n.LC0:\n\t.string \"a\"\n\t.text\n"},
       {true, "\t.data\n\t.globl g\ng:\n\t@Q .LC0+1\n.LC1:\n\t.byte 2\n\t.text\n"},
       {false, "\t.section .rodata\n\t.align @L\n.LCf_0:\n\t@Q 7\n\t.globl f\n"}},
      // Sections created by the front piece only.
      {{false, "\tret\n"}, {true, "\t.section .init_data\nd:\n\t@W 5\n\t.text\n"}},
  };
  for (const Target& t : kTargets) {
    for (std::vector<Piece> pieces : cases) {
      for (Piece& p : pieces) p.text = fill(p.text, t);
      if (std::string(t.name) == "aarch64")
        for (Piece& p : pieces)
          for (size_t at; (at = p.text.find("call")) != std::string::npos;) p.text.replace(at, 4, "bl");
      const std::string whole_text = logical(pieces);
      SCOPED_TRACE(std::string(t.name) + "\n" + whole_text);
      const std::string whole = outcome(t.assemble(whole_text));
      ASSERT_EQ(whole.rfind("error: ", 0), std::string::npos) << whole;
      EXPECT_TRUE(t.stream(pieces) == whole);
    }
  }
}

TEST(AsStreams, ForgottenLabelsLeaveTheObjectAlone) {
  // Only labels that nothing but settled branches named may go: one named
  // by data, by ".globl", by a branch from another section, or placed in
  // a section still empty (which it keeps in the object) stays, as do the
  // names met but not placed; every later step and branch is renumbered
  // and keeps its place among the steps.
  const std::vector<Piece> pieces = {
      {false,
       "\t.globl f\nf:\n\tret\n@B(.Lf.a)\n.Lf.a:\n@B(.Lf.a)\n\tret\n@B(ext1)\n.Lf.b:\n@B(.Lf.far)\n"
       "@B(g)\n.Lf.tab:\n\tret\n\t.data\n\t@Q .Lf.tab\n.Lf.d:\n\t@W 1\n\t.globl .Lf.glob\n"
       "\t.section .keep\n.Lf.keep:\n\t.section .far\n\t@W 2\n.Lf.far:\n\t@W 3\n\t.bss\n.Lf.bss:\n"
       "\t.zero 4\n\t.text\n.Lf.glob:\n\tret\n",
       true},
      {false, "\t.globl g\ng:\n@B(.Lg.a)\n\tret\n.Lg.a:\n@A@B(f)\n@B(ext2)\n\t.data\n\t@Q ext3\n\t.text\n", true},
      {false, "", true},
      {false, "\t.globl h\nh:\n@B(.Lh.a)\n.Lh.a:\n@B(ext1)\n@B(g)\n\t.data\n\t@Q .LC1+2\n\t.text\n", true},
      {true, "\t.section .rodata\n.LC1:\n\t.byte 1\n\t.text\n"},
      {false, "\t.section .rodata\n.LCf_0:\n\t@Q 7\n"},
  };
  for (const Target& t : kTargets) {
    std::vector<Piece> filled = pieces;
    for (Piece& p : filled) {
      // "@B(l)": a branch to l.
      for (size_t at; (at = p.text.find("@B(")) != std::string::npos;) {
        const size_t end = p.text.find(')', at);
        std::string branch = t.branch;
        branch.replace(branch.size() - 2, 1, p.text.substr(at + 3, end - at - 3));
        p.text.replace(at, end + 2 - at, branch);
      }
      p.text = fill(p.text, t);
    }
    const std::string whole_text = logical(filled);
    SCOPED_TRACE(std::string(t.name) + "\n" + whole_text);
    const std::string whole = outcome(t.assemble(whole_text));
    ASSERT_EQ(whole.rfind("error: ", 0), std::string::npos) << whole;
    EXPECT_TRUE(t.stream(filled) == whole);
  }
}

TEST(AsStreams, ProblemsOfPiecedText) {
  struct Case {
    std::vector<Piece> pieces;
    const char* message;
    const char* riscv64 = nullptr;  // where that assembler ranks the problems its own way
  } cases[] = {
      // Lines count in the order fed.
      {{{false, "\tret\n\n"}, {true, "\t.data\n\t.foo\n"}}, "line 4: unknown directive: .foo"},
      {{{false, "\tret\n\tfoo x1\n"}, {true, "\t.data\n\t.bar\n"}}, "line 4: unknown directive: .bar",
       "unsupported mnemonic: foo"},
      // A front piece may not move what earlier text placed.
      {{{false, "\tret\n"}, {true, "\t.section .rodata\n\t.text\n\tret\n"}}, "prelude writes to section .text after code"},
      {{{false, "\tret\n"}, {true, "x:\n"}}, "prelude writes to section .text after code"},
      {{{false, "\tret\n"}, {true, "\tret\n"}}, "prelude writes to section .text after code"},
      {{{false, "\t.data\n\t.byte 1\n\t.text\n"}, {true, "\t.data\n\t.align 2\n\t.text\n"}},
       "prelude writes to section .data after code"},
      {{{false, "\t.data\ny:\n\t.text\n"}, {true, "\t.data\n\t.byte 0\n\t.text\n"}},
       "prelude writes to section .data after code"},
      {{{true, "\t.data\n\t.byte 0\n\t.text\n"}, {true, "\t.data\n\t.byte 0\n\t.text\n"}},
       "prelude writes to section .data after code"},
      {{{false, "\tret\n"}, {true, "\t.data\n\t.byte 0\n"}}, "prelude ends in section .data, not .text"},
      {{{false, "\t.section a\n\t.text\n"}, {true, "\t.section b\n\t.text\n"}},
       "prelude creates section b after code created a"},
      // A name placed twice, by any pieces: the second place in the order fed.
      {{{false, "\tret\nx:\n\tret\n"}, {true, "\t.section .rodata\nx:\n\t.byte 1\n\t.text\n"}},
       "line 5: label x is already defined"},
      {{{true, "\t.section .rodata\nx:\n\t.text\n"}, {true, "\t.data\nx:\n\t.text\n"}},
       "line 5: label x is already defined"},
      // The first sizing problem in the order fed wins over writing problems.
      {{{false, "\t.bss\n\t.byte 1\n\t.text\n"}, {true, "\t.data\n\t.zero 2147483648\n\t.text\n"}},
       "section .data is too large", "non-zero data in section without contents: .bss"},
      // A front piece's problem is a problem of the run whatever follows.
      {{{true, "\t.data\n\t.byte 0\n\t.text\n"}, {true, "\t.data\n\t.byte 0\n\t.text\n"}, {false, "\tret\n"}},
       "prelude writes to section .data after code"},
  };
  for (const Target& t : kTargets) {
    for (const Case& c : cases) {
      std::string fed;
      for (const Piece& p : c.pieces) fed += p.text;
      SCOPED_TRACE(std::string(t.name) + "\n" + fed);
      const char* message = c.riscv64 && std::string(t.name) == "riscv64" ? c.riscv64 : c.message;
      EXPECT_EQ(t.stream(c.pieces), std::string("error: ") + message);
      // A line's problem is the problem of the text in the order fed.
      if (std::string(message).rfind("line ", 0) == 0) {
        EXPECT_EQ(outcome(t.assemble(fed)), std::string("error: ") + message);
      }
    }
  }
}

}  // namespace
