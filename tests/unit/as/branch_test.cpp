// Branches are settled as their labels are placed, not once the whole text
// is in: the object and the problem that wins stay those of settling every
// branch at the end, in line order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "as/aarch64/assemble.h"
#include "as/riscv64/assemble.h"
#include "as/x86_64/assemble.h"

namespace {

template <typename Stream>
std::string problem(const std::string& text) {
  Stream s;
  s.feed(text);
  auto r = s.finish();
  return r ? "no problem" : r.error();
}

// Of two branches that cannot reach, the first in the text wins, whether
// its label came before or after it and whichever waited longer.
TEST(AsBranches, TheFirstBranchOutOfReachWins) {
  // RISC-V tells no line with a branch's problem.
  const std::string zeros = "\t.zero 8192\n";
  const std::string fwd = "\tbeq a0, a1, .Lf\n", back = "\tbne a0, a1, .Lb\n";
  struct Case {
    std::string text;
    const char* message;
  } riscv[] = {
      {".Lb:\n\tret\n" + zeros + fwd + zeros + back + ".Lf:\n\tret\n",
       "beq: branch offset 8200 out of range [-4096, 4094]"},
      {".Lb:\n\tret\n" + zeros + back + zeros + fwd + zeros + ".Lf:\n\tret\n",
       "bne: branch offset -8196 out of range [-4096, 4094]"},
      {"\tret\n" + fwd + zeros + ".Lb:\n" + zeros + back + ".Lf:\n",
       "beq: branch offset 16392 out of range [-4096, 4094]"},
  };
  for (const Case& c : riscv) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(problem<as::riscv64::assemble::Stream>(c.text), c.message);
  }
  // AArch64 ranks a branch's problem by its line, with the other problems
  // of its rank.
  const std::string mib = "\t.zero 1048576\n";
  const std::string cbz = "\tcbz x0, .Lf\n", cbnz = "\tcbnz x0, .Lb\n";
  const char* const bad = "\tadd x0, x0, #4096\n";
  const char* const far_fwd = "cbz: branch distance 2097160 bytes out of range (+/-1 MiB)";
  const char* const far_back = "cbnz: branch distance -1048580 bytes out of range (+/-1 MiB)";
  const char* const bad_add = "line 1: add immediate out of range: 4096";
  const Case aarch64[] = {
      {".Lb:\n" + cbz + mib + cbnz + mib + ".Lf:\n", far_fwd},
      {".Lb:\n\tret\n" + mib + cbnz + cbz + mib + mib + ".Lf:\n", far_back},
      {std::string(bad) + ".Lb:\n\tret\n" + mib + cbnz + cbz + mib + mib + ".Lf:\n", bad_add},
      {".Lb:\n\tret\n" + mib + cbnz + bad + ".Lf:\n", far_back},
  };
  for (const Case& c : aarch64) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(problem<as::aarch64::assemble::Stream>(c.text), c.message);
  }
}

// Thousands of branches wait for one label while thousands of others are
// settled around them: each gets its distance, and the calls out of the
// text their relocations.
TEST(AsBranches, ManyWaitWhileOthersSettle) {
  std::string text = "\t.text\nf:\n";
  constexpr int kPairs = 10000;
  for (int i = 0; i < kPairs; ++i) {
    const std::string n = std::to_string(i);
    text += "\tjmp .Lend\n\tjmp .Lf" + n + "\n.Lf" + n + ":\n";
    if (i % 1000 == 0) text += "\tcall ext\n";
  }
  text += ".Lend:\n\tret\n";
  as::x86_64::assemble::Stream s;
  s.spill_at(4096);
  s.feed(text.substr(0, text.size() / 2 + text.substr(text.size() / 2).find('\n') + 1));
  s.feed(text.substr(text.size() / 2 + text.substr(text.size() / 2).find('\n') + 1));
  auto r = s.finish();
  ASSERT_TRUE(r) << r.error();
  auto direct = as::x86_64::assemble::assemble(text);
  ASSERT_TRUE(direct);
  EXPECT_TRUE(*r == *direct);
  // ".text" is the first section, at 0x40; each pair is two 5-byte jmps,
  // every thousandth pair followed by a 5-byte call.
  const uint8_t* code = r->data() + 0x40;
  const uint64_t end = 10 * uint64_t{kPairs} + 5 * (kPairs / 1000);
  uint64_t at = 0;
  for (int i = 0; i < kPairs; ++i) {
    for (int j = 0; j < 2; ++j) {
      ASSERT_EQ(code[at], 0xE9) << at;
      int32_t rel;
      std::memcpy(&rel, code + at + 1, 4);
      EXPECT_EQ(rel, j == 0 ? static_cast<int64_t>(end - at - 5) : 0) << i;
      at += 5;
    }
    if (i % 1000 == 0) {
      ASSERT_EQ(code[at], 0xE8);
      at += 5;
    }
  }
  EXPECT_EQ(at, end);
  EXPECT_EQ(code[at], 0xC3);
}

}  // namespace
