// The fast line encoder against the general reader and encoder: every line
// it takes gives exactly the general bytes, and it leaves alone every line
// the general path rejects, relocates or reads differently.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "as/encoder.h"
#include "as/fast_line.h"
#include "as/parser.h"

namespace {

// The general path's bytes, or nullopt when it fails or relocates.
std::optional<std::vector<uint8_t>> general(const std::string& line) {
  as::types::ParsedLineView parsed;
  std::string scratch;
  if (!as::parser::parse_line(line, parsed, scratch)) return std::nullopt;
  if (parsed.kind != as::types::ParsedLineView::Kind::Instruction) return std::nullopt;
  as::encoder::Encoded enc;
  if (!as::encoder::encode_into(parsed.mnemonic, parsed.operands, nullptr, 0, 0, enc)) return std::nullopt;
  if (enc.has_relocation) return std::nullopt;
  return std::vector<uint8_t>(enc.bytes, enc.bytes + enc.size);
}

// Checks one line, read both as the last line of the text and as one
// followed by its "\n"; true when the fast path took it.
bool check(const std::string& line) {
  uint8_t out[as::fast_line::kMaxBytes];
  const std::string terminated = line + "\n";
  const size_t n = as::fast_line::encode(line, false, out);
  uint8_t out2[as::fast_line::kMaxBytes];
  const size_t n2 = as::fast_line::encode(std::string_view(terminated).substr(0, line.size()), true, out2);
  EXPECT_EQ(std::vector<uint8_t>(out, out + n), std::vector<uint8_t>(out2, out2 + n2)) << line;
  if (n == 0) return false;
  const auto want = general(line);
  EXPECT_TRUE(want.has_value()) << "fast path took a line the general path does not encode: " << line;
  if (want) {
    EXPECT_EQ(std::vector<uint8_t>(out, out + n), *want) << line;
  }
  return true;
}

TEST(FastLine, MatchesGeneralEncoderOverOperandGrid) {
  const char* const mnemonics[] = {
      "movq",   "movl",   "movslq", "movzbq", "movzbl", "movzwq", "movzwl", "movsbq", "movsbl", "movswq",
      "movswl", "addq",   "orq",    "andq",   "subq",   "xorq",   "cmpq",   "addl",   "orl",    "andl",
      "subl",   "xorl",   "cmpl",   "leaq",   "movsd",  "movss",  "imull",  "imulq",  "testb",  "testl",
      "testq",  "movb",   "movw",   "pushq",  "addsd",  "movzz",
  };
  const char* const operands[] = {
      // registers: every width, the REX-only byte registers, extended and xmm ones, and names it leaves alone
      "%rax", "%rcx", "%rsp", "%rbp", "%rdi", "%r8", "%r12", "%r13", "%r15", "%eax", "%esi", "%edi", "%r9d",
      "%r15d", "%al", "%bl", "%sil", "%ax", "%r8b", "%r10w", "%xmm0", "%xmm7", "%xmm9", "%xmm15", "%rip",
      "%bogus", "%RAX",
      // memory: every base needing a SIB byte or a displacement, 8- and 32-bit edges, bases it leaves alone
      "(%rax)", "(%rsp)", "(%rbp)", "(%r12)", "(%r13)", "(%r15)", "8(%rbp)", "-8(%rbp)", "-24(%rbp)",
      "-128(%rbp)", "127(%rsp)", "128(%r13)", "-129(%r12)", "0(%rbp)", "0(%rax)", "2147483647(%rbp)",
      "-2147483648(%r8)", "2147483648(%rbp)", "999999999999999999(%rax)", "(%eax)", "8(%r8d)", "(%rip)",
      "(%xmm0)", "8(%rbp,%rax)", "0x10(%rbp)", "sym(%rip)",
      // immediates: 8-, 32- and 64-bit edges, 19 digits and hex (left to the general reader)
      "$0", "$1", "$-1", "$127", "$128", "$-128", "$-129", "$255", "$65535", "$2147483647", "$2147483648",
      "$-2147483648", "$-2147483649", "$4294967295", "$123456789012345678", "$-123456789012345678",
      "$1234567890123456789", "$0x10",
      // labels
      ".L3", "foo",
  };
  size_t taken = 0, lines = 0;
  for (const char* mn : mnemonics)
    for (const char* a : operands)
      for (const char* b : operands) {
        taken += check(std::string("\t") + mn + "\t" + a + ", " + b);
        taken += check(std::string("\t") + mn + "\t" + a + "," + b);
        lines += 2;
      }
  // Most of the grid is not valid; a good share must still be taken.
  EXPECT_GT(taken, lines / 10);
}

TEST(FastLine, TakesTheHotShapesAndLeavesOtherText) {
  // The code generator's commonest lines: all taken.
  for (const char* line : {"\tmovq\t%rax, -24(%rbp)", "\tmovq\t-24(%rbp), %rax", "\tmovq\t$5, %rcx",
                           "\tmovq\t%rax, %r10", "\tmovq\t%r11, %rax", "\tmovl\t%eax, %r8d", "\tmovslq\t-4(%rbp), %rax",
                           "\tmovslq\t%eax, %rax", "\taddq\t%rcx, %rax", "\tmovsd\t-16(%rbp), %xmm0",
                           "\tmovsd\t%xmm1, -8(%rbp)", "\tleaq\t-32(%rbp), %rax", "\txorq\t%rax, %rax",
                           "\ttestb\t%al, %al", "\tmovzbq\t%al, %rax", "\timull\t%ecx, %eax", "\tsubq\t$16, %rsp",
                           "\tcmpl\t%ecx, %r9d", "\tmovq\t(%rcx), %rax", "\tmovq\t$-4294967296, %rax"})
    EXPECT_TRUE(check(line)) << line;
  // Other spacing, comments, other operand counts, labels, directives and
  // relocated forms: left to the general path.
  for (const char* line : {"movq\t%rax, %rcx", " \tmovq\t%rax, %rcx", "\tmovq %rax, %rcx", "\tmovq\t%rax,  %rcx",
                           "\tmovq\t%rax , %rcx", "\tmovq\t%rax, %rcx ", "\tmovq\t%rax, %rcx\r",
                           "\tmovq\t%rax, %rcx # x", "\tmovq\t%rax, %rcx, %rdx", "\tmovq\t%rax", "\tmovq\t%rax,",
                           "\tmovq\t", "\tret", "\tjmp\t.L1", "\tcall\tf", ".L1:", "\t.globl\tf",
                           "\tmovsd\t.LC0(%rip), %xmm0", "\tleaq\tg(%rip), %rax", "\tmovq\t$1, 2147483648(%rbp)",
                           "\tmovq\t$2147483648, -8(%rbp)", ""}) {
    uint8_t out[as::fast_line::kMaxBytes];
    EXPECT_EQ(as::fast_line::encode(line, false, out), 0u) << line;
  }
}

}  // namespace
