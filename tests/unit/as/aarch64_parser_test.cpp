// The AArch64 line reader: comments, directives, operands and their debug
// texts, and the messages of bad lines.
#include <gtest/gtest.h>

#include <string>

#include "as/aarch64/assemble.h"
#include "as/aarch64/parser.h"

namespace {

namespace par = as::aarch64::parser;
using as::aarch64::types::ParsedLine;

// The operands of an instruction line as debug texts joined by " | ".
std::string operands(const std::string& line) {
  ParsedLine p;
  std::string scratch;
  auto st = par::parse_line(line, p, scratch);
  if (!st) return "error: " + st.error();
  // Labels, directives and lines with only a comment all end here, so the tables can check that
  // such a line is not taken for an instruction.
  if (p.kind != ParsedLine::Kind::Instruction) return "not an instruction";
  std::string s = std::string(p.name);
  // The first operand follows a colon and the later ones a bar, so a line without operands is just
  // its mnemonic.
  for (size_t i = 0; i < p.count; ++i) s += (i ? " | " : ": ") + as::aarch64::types::debug(p.operands[i]);
  return s;
}

TEST(Aarch64Parser, OperandsAndComments) {
  // A "#" starts a comment right after a mnemonic, but in front of an operand it marks an
  // immediate. A bare 5 is therefore a symbol. Names just outside the register set, such as x31,
  // d32 or the upper-case X0, are symbols too, while x05 is register 5. Base 31 is shown together
  // with base_is_sp, and the condition cs is shown under its other name, Hs.
  const std::pair<const char*, const char*> cases[] = {
      {"ret // done", "ret"},
      {"ret#x", "ret"},
      {"str x30, [sp, #24]", "str: Reg(30, X) | Mem { base: 31, base_is_sp: true, offset: 24 }"},
      {"ldr d16, [x9]", "ldr: FpReg(16, D) | Mem { base: 9, base_is_sp: false, offset: 0 }"},
      {"ldr x9, [ x29 , # -8 ]", "ldr: Reg(9, X) | Mem { base: 29, base_is_sp: false, offset: -8 }"},
      {"add x9, x9, :lo12:.LCf_0", "add: Reg(9, X) | Reg(9, X) | SymbolLo12(\".LCf_0\")"},
      {"add x9, x9, :lo12:g+16", "add: Reg(9, X) | Reg(9, X) | SymbolLo12(\"g\" + 16)"},
      {"cset w9, lt", "cset: Reg(9, W) | Cond(Lt)"},
      {"cset w9, cs", "cset: Reg(9, W) | Cond(Hs)"},
      {"b al", "b: Symbol(\"al\")"},
      {"mov x9, #-1", "mov: Reg(9, X) | Imm(-1)"},
      {"and x9, x9, #0xff", "and: Reg(9, X) | Reg(9, X) | Imm(255)"},
      {"mov x9, 5", "mov: Reg(9, X) | Symbol(\"5\")"},
      {"b x31", "b: Symbol(\"x31\")"},
      {"b w31", "b: Symbol(\"w31\")"},
      {"b d32", "b: Symbol(\"d32\")"},
      {"b X0", "b: Symbol(\"X0\")"},
      {"mov x05, xzr", "mov: Reg(5, X) | RegZr(X)"},
      {"mov w0, wzr", "mov: Reg(0, W) | RegZr(W)"},
      {"fmov s1, d31", "fmov: FpReg(1, S) | FpReg(31, D)"},
      {"mov x0, sp", "mov: Reg(0, X) | RegSp"},
      {".xword g+8", "not an instruction"},
      {"ldr x0, [x1, x2, lsl #3]", "ldr: Reg(0, X) | Mem { base: 1, base_is_sp: false, offset: 0, index: 2 X, Lsl 3 }"},
      {"ldr x0, [x1, w2, sxtw]", "ldr: Reg(0, X) | Mem { base: 1, base_is_sp: false, offset: 0, index: 2 W, Sxtw 0 }"},
      {"add x0, x1, x2, lsl #4", "add: Reg(0, X) | Reg(1, X) | Reg(2, X) | Shift(Lsl, 4)"},
      {"adrp x9, x1+8", "adrp: Reg(9, X) | Symbol(\"x1\" + 8)"},
      {"fcmp d0, #0.0", "fcmp: FpReg(0, D) | Imm(0)"},
      {"\t# Warning: Value %7 not found", "not an instruction"},
      {"// any text", "not an instruction"},
  };
  for (const auto& [line, want] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(operands(line), want);
  }
}

// Checks that directives with the same meaning are read as one kind, then how strings, symbols
// with an addend and labels are stored.
TEST(Aarch64Parser, Directives) {
  ParsedLine a, b;
  std::string scratch;
  // Each string is one group of synonyms. Its first name is parsed into a and serves as the
  // reference for every name of the group.
  for (const char* names : {"hword half value", "xword dword quad", "word long"}) {
    std::string n(names);
    std::string first = n.substr(0, n.find(' '));
    ASSERT_TRUE(par::parse_line("." + first + " 5", a, scratch));
    size_t pos = 0;
    // Walks the words of the group; find gives npos at the last word, which ends the loop after
    // that word has been checked.
    while (pos != std::string::npos) {
      size_t next = n.find(' ', pos);
      std::string name = n.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
      // The tabs before the name and before the value check that either kind of blank is accepted.
      ASSERT_TRUE(par::parse_line("\t." + name + "\t5", b, scratch));
      EXPECT_EQ(static_cast<int>(a.directive.kind), static_cast<int>(b.directive.kind)) << name;
      EXPECT_EQ(b.directive.value, 5);
      pos = next == std::string::npos ? next : next + 1;
    }
  }
  // The octal escapes must become the two bytes C3 A9, and the comment signs inside the quotes
  // must stay part of the text.
  ASSERT_TRUE(par::parse_line(".string \"\\303\\251a//b#c\"", a, scratch));
  // The literal is split because a hex escape takes in every hex digit that follows, so the "a"
  // would otherwise join \xA9.
  EXPECT_EQ(a.directive.text, "\xC3\xA9" "a//b#c");
  // The symbol goes into text and the signed addend into value.
  ASSERT_TRUE(par::parse_line(".xword .LC0-8", a, scratch));
  EXPECT_EQ(a.directive.text, ".LC0");
  EXPECT_EQ(a.directive.value, -8);
  ASSERT_TRUE(par::parse_line(".globl main", a, scratch));
  EXPECT_EQ(a.directive.text, "main");
  // The colon decides: a name spelled like a register is still a label.
  ASSERT_TRUE(par::parse_line("x1:", a, scratch));
  EXPECT_EQ(a.kind, ParsedLine::Kind::Label);
}

// Every message of a bad line, as the assembler returns it.
TEST(Aarch64Parser, BadLineMessages) {
  const std::pair<const char*, const char*> cases[] = {
      {"mov x0, #1 # one", "line 1: expected ',' or end of operands, got: '# one'"},
      {"add x9, x9, :lo12: x", "line 1: expected symbol after :lo12:"},
      {"mov x9, #0x", "line 1: invalid hex integer: '0x'"},
      {"mov x9, #", "line 1: expected integer, got: ''"},
      {"mov x9, #99999999999999999999", "line 1: invalid integer: '99999999999999999999'"},
      {"mov x9, -5", "line 1: expected operand, got: '-5'"},
      {"ldr x0, [w1]", "line 1: expected base register in memory operand, got: 'w1'"},
      {"ldr x0, [xzr]", "line 1: expected base register in memory operand, got: 'xzr'"},
      {"ldr x0, [x31]", "line 1: expected base register in memory operand, got: 'x31'"},
      {"ldr x0, [x1", "line 1: expected ',' or ']' in memory operand, got: ''"},
      {"ldr x0, [x1, 8]", "line 1: expected #offset in memory operand, got: '8]'"},
      {"ldr x0, [x1, #8", "line 1: expected ']' in memory operand, got: ''"},
      {"ldr x0, [sp, #16]!", "line 1: expected ',' or end of operands, got: '!'"},
      {".balign 0x10", "line 1: invalid .balign value: '0x10'"},
      {".align -1", "line 1: invalid .align value: '-1'"},
      {".zero  x ", "line 1: invalid .zero value: 'x'"},
      {".byte", "line 1: empty integer"},
      {".string abc", "line 1: expected string literal, got: 'abc'"},
      {".string \"abc", "line 1: unterminated string literal"},
      {".string \"\\", "line 1: unterminated escape in string"},
      {".string \"\\777\"", "line 1: invalid octal escape: \\777"},
      {".type main, %function", "line 1: unknown directive: .type"},
      {".text\n\nmov x0,, x1", "line 3: expected operand, got: ', x1'"},
      // Encoding problems carry no line number; a bad line anywhere comes first.
      {"nop\nmov x0, -1", "line 2: expected operand, got: '-1'"},
      {"nop\nfoo x0", "unsupported mnemonic: nop"},
      {"cbz x0, .Lf\n.zero 1048576\n.Lf:\nnop", "cbz: branch distance 1048580 bytes out of range (+/-1 MiB)"},
      {".bss\n.byte 1", "non-zero data in section without contents: .bss"},
      {".bss\nbl f", "relocation in section without contents: .bss"},
      // A line met before in ".text" is checked again in ".bss".
      {"mov x0, #1\n.bss\nmov x0, #1", "non-zero data in section without contents: .bss"},
      {".data\n.zero 4294967296", "section .data is too large"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    auto r = as::aarch64::assemble::assemble(text);
    // This has to stop the test, since the next line reads an error that exists only when
    // assembling failed.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), message);
  }
}

}  // namespace
