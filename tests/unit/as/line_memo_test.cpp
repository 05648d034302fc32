// A remembered line is found again only where the text holds that very
// line, "\n" included, whatever follows it; lines that share a long start
// stay apart.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "as/line_memo.h"

namespace {

using as::line_memo::LineMemo;

// `line` followed by `after`, padded so that a lookup may read its window.
std::string text(const std::string& line, const std::string& after = "\tnop\n") {
  return line + after + std::string(LineMemo::kWindow, '\n');
}

// The bytes a line stands for in these tests: its length and first letter.
std::vector<uint8_t> bytes_of(const std::string& line) {
  return {static_cast<uint8_t>(line.size()), static_cast<uint8_t>(line[1]), 0x90};
}

void remember(LineMemo& memo, const std::string& line) {
  const std::vector<uint8_t> b = bytes_of(line);
  memo.remember(text(line).c_str(), b.data(), static_cast<uint8_t>(b.size()));
}

// The length found for the line at the start of `t` (0: not found); a hit
// must give the bytes remembered for `expected`.
size_t found(const LineMemo& memo, const std::string& t, const std::string& expected) {
  uint8_t out[LineMemo::kMaxBytes];
  uint8_t size = 0;
  size_t len = 0;
  if (memo.find(t.c_str(), out, size, len)) {
    const std::vector<uint8_t> b = bytes_of(expected);
    EXPECT_EQ(std::vector<uint8_t>(out, out + size), b) << t;
  }
  return len;
}

TEST(AsLineMemo, FindsALineOnlyWhereTheTextHoldsIt) {
  // Lines of lengths around the eight-byte words, short ones, and three
  // that share their first 24 bytes, the set a lookup starts from.
  const std::vector<std::string> lines = {
      "\tmovq\t%rax, -24(%rbp)\n",    "\tmovq\t%rax, -240(%rbp)\n",  "\tmovq\t%rax, -248(%rbp)\n",
      "\tmovsd\t%xmm0, -24(%rbp)\n",   "\tmovq\t%rax, %r10\n",        "\tret\n",
      "\tcqto\n",                      "\tmovq\t$1000003, %rcx\n",    "\tmovq\t$1234567890123456, %rax\n",
      "\tmovq\t$1234567890123456, %rcx\n", "\tmovq\t$1234567890123456, %rdx\n",
  };
  LineMemo memo;
  for (const std::string& l : lines) EXPECT_EQ(found(memo, text(l), l), 0u) << l;
  for (const std::string& l : lines) remember(memo, l);
  // A set keeps the last two lines it was given.
  for (const std::string& l : lines)
    EXPECT_EQ(found(memo, text(l), l), l == lines[8] ? 0u : l.size()) << l;
  // A remembered line that continues in the text, or that the text cuts
  // short, or differs from in one byte, is not found.
  EXPECT_EQ(found(memo, text("\tmovq\t%rax, -240(%rbp)x\n"), ""), 0u);
  EXPECT_EQ(found(memo, text("\tmovq\t%rax, -240(%rbp"), ""), 0u);
  EXPECT_EQ(found(memo, text("\tmovq\t%rax, -240(%rbx)\n"), ""), 0u);
  EXPECT_EQ(found(memo, text("\tret\n", "\tnop\n"), "\tret\n"), 5u);
  // A line longer than the window is never kept.
  const std::string longest = "\tmovsd\t%xmm0, -1024(%rbp), %rbxx\n";
  remember(memo, longest);
  EXPECT_EQ(found(memo, text(longest), longest), 0u);
}

}  // namespace
