/*
 * Checks what the assembly text parser returns for whole lines, and the exact message it gives
 * when it refuses one. The tests are mostly tables of input and expected result, fed through two
 * small helpers: one yields the first parsed line, the other the error text. Accepted lines are
 * compared by kind, by payload or by the debug text of their operands. The last test compares two
 * spellings of a line with each other, so it needs no expected value written out.
 */
#include <gtest/gtest.h>

#include "as/x86_64/parser.h"

namespace {

using as::x86_64::types::Directive;
using as::x86_64::types::Operand;
using as::x86_64::types::ParsedLine;
using as::x86_64::types::Register;
using as::x86_64::types::RegSize;

// Parses the text and returns its first line; later lines are ignored. A parse error is recorded
// as a non-fatal failure and a default ParsedLine comes back, so the caller's own checks still run
// and may fail as well.
ParsedLine one(std::string_view text) {
  auto r = as::x86_64::parser::parse(text);
  EXPECT_TRUE(r.ok()) << text << ": " << r.error();
  if (!r.ok() || r->empty()) return {};
  return (*r)[0];
}

// Success is turned into the text "<ok>", so an input that is wrongly accepted shows up as an
// ordinary string mismatch in the table loop.
std::string error_of(std::string_view text) {
  auto r = as::x86_64::parser::parse(text);
  return r.ok() ? "<ok>" : r.error();
}

TEST(AsParser, ErrorMessagesCarryLineNumbers) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {".foo bar:", "line 1: unknown directive: .foo"},
      {".", "line 1: unknown directive: ."},
      {"\n# c\n\n.align 0x10", "line 4: invalid .align value: '0x10'"},
      {".zero -1", "line 1: invalid .zero value: '-1'"},
      {".zero 18446744073709551616", "line 1: invalid .zero value: '18446744073709551616'"},
      {".long", "line 1: empty integer"},
      {".long 1, 2", "line 1: invalid integer: '1, 2'"},
      {".long --5", "line 1: invalid integer: '-5'"},
      {".quad 18446744073709551616", "line 1: invalid integer: '18446744073709551616'"},
      {".byte 0xg", "line 1: invalid hex integer: '0xg'"},
      {".string abc", "line 1: expected string literal, got: 'abc'"},
      {".string", "line 1: expected string literal, got: ''"},
      {".string \"abc", "line 1: unterminated string literal"},
      {".string \"", "line 1: unterminated string literal"},
      {".string \"ab\\", "line 1: unterminated escape in string"},
      {".string \"\\400\"", "line 1: invalid octal escape: \\400"},
      {".string \"\\777\"", "line 1: invalid octal escape: \\777"},
      {"movq %rax %rbx", "line 1: expected ',' or end of operands, got: '%rbx'"},
      {"movq %rax, $sym", "line 1: expected integer, got: 'sym'"},
      {"movq $0x, %rax", "line 1: invalid hex integer: '0x'"},
      {"movq 0X10, %rax", "line 1: expected ',' or end of operands, got: 'X10, %rax'"},
      {"movq +5, %rax", "line 1: expected operand, got: '+5, %rax'"},
      {"movq , %rax", "line 1: expected operand, got: ', %rax'"},
      {"jmp *foo", "line 1: indirect operand not supported: '*foo'"},
      {"call *%rax", "line 1: indirect operand not supported: '*%rax'"},
      {"movq (%rax,%rbx,264), %rax", "line 1: scale must be 1, 2, 4 or 8, got 264"},
      {"movq (%rax,%rbx,-1), %rax", "line 1: scale must be 1, 2, 4 or 8, got -1"},
      {"movq %ah, %rax", "line 1: unknown register: %ah"},
      {"movq %RAX, %rax", "line 1: unknown register: %RAX"},
      {"movq %rax2, %rax", "line 1: unknown register: %rax2"},
      {"movq %, %rax", "line 1: unknown register: %"},
      {"movq (,%rcx,8), %rax", "line 1: invalid memory operand: '(,%rcx,8), %rax'"},
      {"movq (%rax", "line 1: expected ',' or ')' in memory operand, got: ''"},
      {"movq (%rax,8), %rax", "line 1: expected register after ',' in memory operand, got: '8), %rax'"},
      {"movq (%rax,%rbx,8", "line 1: expected ')' in memory operand, got: ''"},
      {"movq (%rax,%rbx x), %rcx", "line 1: expected ',' or ')' in memory operand, got: 'x), %rcx'"},
      {"movq \xD9\xA3, %rax", "line 1: expected integer, got: '\xD9\xA3, %rax'"},
      {"movq $5(%rax), %rcx", "line 1: expected ',' or end of operands, got: '(%rax), %rcx'"},
      {"nop\r\nnop\r\n.bogus\r\n", "line 3: unknown directive: .bogus"},
      {"\t{disp32} movq\t%rax, %rbx", "line 1: {disp32} must precede a jump, got: 'movq'"},
      {"{disp32}", "line 1: {disp32} must precede a jump, got: ''"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.message) << c.text;
}

TEST(AsParser, LinesLabelsAndComments) {
  // The text has eight line feeds and an unterminated "ret", which makes nine lines. Blank and
  // comment-only lines keep an entry of kind Empty, so an index into the result matches the
  // position in the text.
  auto r = as::x86_64::parser::parse("foo:   # done\n  .L1:\r\n.text:\n\n# only a comment\nx: ret\na:b:\n:\nret");
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->size(), 9u);  // no extra line for the missing final line feed
  const auto& l = *r;
  EXPECT_EQ(l[0].kind, ParsedLine::Kind::Label);
  EXPECT_EQ(l[0].name, "foo");
  EXPECT_EQ(l[1].name, ".L1");
  // The colon decides before the name is looked at: ".text:" is a label although ".text" alone is
  // a directive.
  EXPECT_EQ(l[2].kind, ParsedLine::Kind::Label);
  EXPECT_EQ(l[2].name, ".text");
  EXPECT_EQ(l[3].kind, ParsedLine::Kind::Empty);
  EXPECT_EQ(l[4].kind, ParsedLine::Kind::Empty);
  EXPECT_EQ(l[5].kind, ParsedLine::Kind::Instruction);
  // A label must have the line to itself. With "ret" after it, "x:" is read as the mnemonic, and
  // so are "a:b:", which has a colon inside the name, and ":", which has no name at all. The
  // parser accepts all three, since it does not check mnemonics against a list.
  EXPECT_EQ(l[5].mnemonic, "x:");
  EXPECT_EQ(l[6].mnemonic, "a:b:");
  EXPECT_EQ(l[7].mnemonic, ":");
  EXPECT_EQ(l[8].mnemonic, "ret");
  // A line feed ends a line and does not open a new one, so "nop\n" is one line just as "nop" is.
  EXPECT_EQ(as::x86_64::parser::parse("nop\n")->size(), 1u);
  // Non-ASCII white space trims like ASCII white space.
  EXPECT_EQ(one("\xC2\xA0ret\xE3\x80\x80").mnemonic, "ret");
}

TEST(AsParser, DirectivePayloads) {
  // Data directives fill value, .align and .zero fill count, and names or string contents go to
  // bytes. Unsigned 64-bit input keeps its bit pattern: 18446744073709551615 becomes -1 and
  // 9223372036854775808 becomes INT64_MIN. An octal escape takes at most three digits, so "\1010"
  // is the byte 0101, which is 'A', followed by the character '0'. The last row gives its length,
  // 7, because the expected bytes end in a NUL that a plain C string would lose.
  struct Case {
    const char* text;
    Directive::Kind kind;
    int64_t value;
    uint64_t count;
    std::string bytes;
  } cases[] = {
      {".quad 18446744073709551615", Directive::Kind::Data8, -1, 0, ""},
      {".quad 0xffffffffffffffff", Directive::Kind::Data8, -1, 0, ""},
      {".quad 9223372036854775808", Directive::Kind::Data8, INT64_MIN, 0, ""},
      {".long -0x1", Directive::Kind::Data4, -1, 0, ""},
      {".long -+5", Directive::Kind::Data4, -5, 0, ""},
      {".byte 0X1F", Directive::Kind::Data1, 31, 0, ""},
      {".value -1", Directive::Kind::Data2, -1, 0, ""},
      {".align +8", Directive::Kind::Balign, 0, 8, ""},
      {".zero 17179869184", Directive::Kind::Zero, 0, 17179869184ull, ""},
      {".text anything", Directive::Kind::Text, 0, 0, ""},
      {".section .rodata", Directive::Kind::Section, 0, 0, ".rodata"},
      {".globl", Directive::Kind::Global, 0, 0, ""},
      {".global  main ", Directive::Kind::Global, 0, 0, "main"},
      {".string \"a#b\"  # comment", Directive::Kind::String, 0, 0, "a#b"},
      {".string \"\\101\\1010\"", Directive::Kind::String, 0, 0, "AA0"},
      {".string \"\\303\\251\"", Directive::Kind::String, 0, 0, "\xC3\xA9"},
      {".string \"\\t\\n\\r\\\\\\\"\\a\\0\" tail", Directive::Kind::String, 0, 0, std::string("\t\n\r\\\"a\0", 7)},
  };
  // All four fields are compared for every row, so a payload left in a field that the directive
  // does not use fails as well.
  for (const Case& c : cases) {
    ParsedLine p = one(c.text);
    ASSERT_EQ(p.kind, ParsedLine::Kind::Directive) << c.text;
    EXPECT_EQ(p.directive.kind, c.kind) << c.text;
    EXPECT_EQ(p.directive.value, c.value) << c.text;
    EXPECT_EQ(p.directive.count, c.count) << c.text;
    EXPECT_EQ(p.directive.text, c.bytes) << c.text;
  }
}

TEST(AsParser, OperandsAndTheirDebugText) {
  // The debug text shows every field of an operand, so one string comparison covers register,
  // size, displacement, index and scale together. Scale is 1 when none is written, and even "()"
  // is accepted here as a memory operand with neither base nor displacement.
  struct Case {
    const char* operand;
    const char* debug;
  } cases[] = {
      {"$-1", "Immediate(-1)"},
      {"-1", "Immediate(-1)"},
      {"$0xffffffffffffffff", "Immediate(-1)"},
      {"$ 5", "Immediate(5)"},
      {"%rax", "Register(SizedReg { reg: Rax, size: B64 })"},
      {"%r10d", "Register(SizedReg { reg: R10, size: B32 })"},
      {"%r9w", "Register(SizedReg { reg: R9, size: B16 })"},
      {"%sil", "Register(SizedReg { reg: Rsi, size: B8 })"},
      {"%xmm15", "Register(SizedReg { reg: Xmm15, size: B64 })"},
      {"-8(%rbp)",
       "Memory(MemOperand { disp: Some(Literal(-8)), base: Some(SizedReg { reg: Rbp, size: B64 }), index: None, "
       "scale: 1 })"},
      {"-8 (%rbp)",
       "Memory(MemOperand { disp: Some(Literal(-8)), base: Some(SizedReg { reg: Rbp, size: B64 }), index: None, "
       "scale: 1 })"},
      {"msg(%rip)",
       "Memory(MemOperand { disp: Some(Symbol(\"msg\")), base: Some(SizedReg { reg: Rip, size: B64 }), index: None, "
       "scale: 1 })"},
      {"(%rip)", "Memory(MemOperand { disp: None, base: Some(SizedReg { reg: Rip, size: B64 }), index: None, scale: 1 })"},
      {"( %rax , %rbx , 4 )",
       "Memory(MemOperand { disp: None, base: Some(SizedReg { reg: Rax, size: B64 }), index: Some(SizedReg { reg: "
       "Rbx, size: B64 }), scale: 4 })"},
      {"(%eax)", "Memory(MemOperand { disp: None, base: Some(SizedReg { reg: Rax, size: B32 }), index: None, scale: 1 })"},
      {"()", "Memory(MemOperand { disp: None, base: None, index: None, scale: 1 })"},
      {".Lmain_end", "Label(\".Lmain_end\")"},
      {"printf@PLT", "Label(\"printf@PLT\")"},
  };
  for (const Case& c : cases) {
    // "op" is no real instruction; the parser takes any word as a mnemonic, which lets each row
    // test its operand alone.
    ParsedLine p = one(std::string("op ") + c.operand);
    ASSERT_EQ(p.operands.size(), 1u) << c.operand;
    EXPECT_EQ(as::x86_64::types::to_debug(p.operands[0]), c.debug) << c.operand;
  }
  // A comma at the end of the list is accepted and adds no empty third operand.
  ParsedLine trailing = one("movq %rax, %rbx,");
  EXPECT_EQ(trailing.operands.size(), 2u);
}

// Lines in the code generator's own layout are read by a quicker walk; each
// must come out as its spaced-out form does through the general reader.
// The near misses at the end leave the quick walk partway through.
TEST(AsParser, GeneratorLayoutReadsLikeTheGeneralForm) {
  const char* cases[][2] = {
      {"\tmovq\t-24(%rbp), %rax", "  movq  -24 ( %rbp ) ,  %rax  "},
      {"\taddq\t%rcx, %rax", " addq %rcx ,%rax "},
      {"\tmovq\t$-123456789012345678, %r10", " movq $ -123456789012345678 , %r10 "},
      {"\tmovsd\t(%rax), %xmm15", " movsd ( %rax ) , %xmm15 "},
      {"\tleaq\t.LC0(%rip), %rax", " leaq .LC0 (%rip), %rax "},
      {"\tjmp\t.Lwork0_end", " jmp .Lwork0_end "},
      // Jumps always have a 32-bit field here, as "{disp32}" asks of GNU as.
      {"\t{disp32} jmp\t.Lwork0_end", " jmp .Lwork0_end "},
      {"\t{disp32} jne\t.L1", "  {disp32}\tjne  .L1 "},
      {"\t{disp32} je\t.L1 # c", " je .L1 "},
      {"\tcall\tprintf@PLT", " call printf@PLT "},
      {"\tcvtsi2sdq\t%rax, %xmm0", " cvtsi2sdq %rax , %xmm0 "},
      {"\tret", " ret "},
      {"\tmovq\t$0x10, %rax", " movq $ 0x10 , %rax "},
      {"\tmovq\t$1234567890123456789, %rax", " movq $ 1234567890123456789 , %rax "},
      {"\tmovq\t8(%rax,%rcx,8), %rax", " movq 8 ( %rax , %rcx , 8 ) , %rax "},
      {"\tmovq\t%rax, %rbx,", " movq %rax , %rbx , "},
      {"\tmovq\t%rax, %rbx # c", " movq %rax , %rbx "},
  };
  // ParsedLine equality covers the whole result, so the pairs with a {disp32} prefix also show
  // that the prefix leaves no trace: such a jump equals the plain one.
  for (const auto& c : cases) EXPECT_EQ(one(c[0]), one(c[1])) << c[0];
  // A bad register in the tab-separated layout must still produce the same message and line number
  // as in any other layout.
  EXPECT_EQ(error_of("\tmovq\t%foo, %rax"), "line 1: unknown register: %foo");
}

}  // namespace
