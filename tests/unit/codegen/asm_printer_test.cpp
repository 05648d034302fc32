/*
 * Pins the exact text AsmPrinter builds. Calls append to one buffer in order, text() shows it, and
 * take() hands it over and leaves the printer empty. Results are compared as whole strings, so a
 * changed tab or separator fails.
 */
#include <gtest/gtest.h>

#include <string>

#include "codegen/asm.h"

using codegen::asm_::AsmPrinter;
using codegen::asm_::escape_string_for_asm;

TEST(AsmPrinter, LineForms) {
  AsmPrinter p;
  p.directive("section .rodata");
  p.label("x");
  p.global_label("main");
  p.inst("cltd");
  p.inst1("pushq", "%rbp");
  p.inst2("movq", "%rsp", "%rbp");
  p.inst3("add", "a0", "a1", "a2");
  p.inst4("madd", "x0", "x1", "x2", "x3");
  p.comment("x");
  p.newline();
  p.string_literal(".LC0", "");
  // One call may write several lines: global_label gives the .globl line and the label,
  // string_literal the label and its data.
  EXPECT_EQ(p.take(),
            "\t.section .rodata\n"
            "x:\n"
            "\t.globl\tmain\nmain:\n"
            "\tcltd\n"
            "\tpushq\t%rbp\n"
            "\tmovq\t%rsp, %rbp\n"
            "\tadd\ta0, a1, a2\n"
            "\tmadd\tx0, x1, x2, x3\n"
            "\t# x\n"
            "\n"
            ".LC0:\n\t.string\t\"\"\n");
}

TEST(AsmPrinter, LongTextsGrowInPlace) {
  // Many lines, and one longer than the printer's blocks of room: the text
  // is the lines in order, the same before and after it is taken.
  AsmPrinter p;
  std::string want;
  std::string long_name(5000, 'x');
  for (int i = 0; i < 3000; ++i) {
    std::string n = std::to_string(i);
    p.inst2("movq", n, "%rax");
    want += "\tmovq\t" + n + ", %rax\n";
    if (i == 1500) {
      p.label(long_name);
      want += long_name + ":\n";
    }
  }
  EXPECT_EQ(p.text(), want);
  EXPECT_EQ(p.take(), want);
  // Taking the text empties the printer but leaves it usable: the next take holds just the new
  // line.
  EXPECT_EQ(p.text(), "");
  p.newline();
  EXPECT_EQ(p.take(), "\n");
}

// Control bytes without a short escape, and bytes from 0x7f up, become three octal digits: 0x1b is
// \033 and 0xc3 is \303. The NUL case gives its length, since a plain literal would end there.
TEST(AsmPrinter, StringEscapes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
      {"say \"hi\" \\ ok", "say \\\"hi\\\" \\\\ ok"},
      {"100% it's", "100% it's"},
      {std::string("\0", 1), "\\000"},
      {"\x1b[0m\x7f", "\\033[0m\\177"},
      {"\x0b\x0c", "\\013\\014"},
      {"\xc3\xa9", "\\303\\251"},
      {"\xe2\x82\xac!", "\\342\\202\\254!"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_string_for_asm(c.in), c.out) << c.out;
  AsmPrinter p;
  p.string_literal(".LC3", "hi\n");
  EXPECT_EQ(p.take(), ".LC3:\n\t.string\t\"hi\\n\"\n");
}
