// The x86-64 assembler's own case of text in pieces: lines the memo gives
// again (the cases of text in pieces all three share, and which problem
// wins, are in ../stream_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "as/x86_64/assemble.h"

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
