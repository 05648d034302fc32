// The fast line encoder against the general reader and encoder: every line
// it takes gives exactly the general bytes, and it leaves alone every line
// the general path rejects, relocates or reads differently.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "as/x86_64/encoder.h"
#include "as/x86_64/fast_line.h"
#include "as/x86_64/parser.h"

namespace {

// The general path's bytes, or nullopt when it fails or relocates.
std::optional<std::vector<uint8_t>> general(const std::string& line) {
  as::x86_64::types::ParsedLineView parsed;
  std::string scratch;
  if (!as::x86_64::parser::parse_line(line, parsed, scratch)) return std::nullopt;
  if (parsed.kind != as::x86_64::types::ParsedLineView::Kind::Instruction) return std::nullopt;
  as::x86_64::encoder::Encoded enc;
  if (!as::x86_64::encoder::encode_into(parsed.mnemonic, parsed.operands, nullptr, 0, 0, enc)) return std::nullopt;
  if (enc.has_relocation) return std::nullopt;
  return std::vector<uint8_t>(enc.bytes, enc.bytes + enc.size);
}

// Checks one line, read both as the last line of the text and as one
// followed by its "\n"; true when the fast path took it.
bool check(const std::string& line) {
  uint8_t out[as::x86_64::fast_line::kMaxBytes];
  const std::string terminated = line + "\n";
  const size_t n = as::x86_64::fast_line::encode(line, false, out);
  uint8_t out2[as::x86_64::fast_line::kMaxBytes];
  const size_t n2 = as::x86_64::fast_line::encode(std::string_view(terminated).substr(0, line.size()), true, out2);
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
                           "\tcmpl\t%ecx, %r9d", "\tmovq\t(%rcx), %rax", "\tmovq\t$-4294967296, %rax", "\tret",
                           "\tcqto", "\tpushq\t%rbp", "\tpopq\t%r12", "\tidivq\t%rcx", "\tsete\t%al"})
    EXPECT_TRUE(check(line)) << line;
  // Other spacing, comments, other operand counts, labels, directives and
  // relocated forms: left to the general path.
  for (const char* line : {"movq\t%rax, %rcx", " \tmovq\t%rax, %rcx", "\tmovq %rax, %rcx", "\tmovq\t%rax,  %rcx",
                           "\tmovq\t%rax , %rcx", "\tmovq\t%rax, %rcx ", "\tmovq\t%rax, %rcx\r",
                           "\tmovq\t%rax, %rcx # x", "\tmovq\t%rax, %rcx, %rdx", "\tmovq\t%rax", "\tmovq\t%rax,",
                           "\tmovq\t", "\tret ", "\tret\t%rax", "\tpushq\t%xmm0", "\tjmp\t.L1", "\tcall\tf", ".L1:", "\t.globl\tf",
                           "\tmovsd\t.LC0(%rip), %xmm0", "\tleaq\tg(%rip), %rax", "\tmovq\t$1, 2147483648(%rbp)",
                           "\tmovq\t$2147483648, -8(%rbp)", ""}) {
    uint8_t out[as::x86_64::fast_line::kMaxBytes];
    EXPECT_EQ(as::x86_64::fast_line::encode(line, false, out), 0u) << line;
  }
}

// Reads `line` followed by its "\n" (and `after`) with `read`, or with a
// memo when one is given; true when it was taken whole. `name` gets a copy
// of the name read.
bool read_line(const std::string& line, as::x86_64::fast_line::Line& got, std::vector<uint8_t>& bytes, std::string& name,
               as::x86_64::fast_line::Memo* memo = nullptr, const std::string& after = "") {
  std::string buf = line + "\n" + after;
  buf.append(as::x86_64::fast_line::kWindow, '\0');
  uint8_t out[as::x86_64::fast_line::kMaxBytes];
  const size_t n = memo ? memo->read(buf.data(), out, got) : as::x86_64::fast_line::read(buf.data(), out, got);
  if (n == 0) return false;
  EXPECT_EQ(n, line.size() + 1) << line;
  bytes.assign(out, out + (got.kind == as::x86_64::fast_line::Line::Kind::Label ? 0 : got.size));
  name = got.name;
  return n == line.size() + 1;
}

TEST(FastLine, BranchesAndLabelsMatchTheGeneralPath) {
  const char* const mnemonics[] = {"jmp", "call", "je", "jz", "jne", "jnz", "jl", "jnge", "jle", "jng", "jg", "jnle",
                                   "jge", "jnl", "jb", "jnae", "ja", "jnbe", "jp", "jnp", "jae", "jmpq"};
  const char* const targets[] = {".L3", "foo", "_f", "work12_end3", "a.b@PLT", "x9", "rax", "%rax", "*%rax",
                                 "1f", "$1", "foo(%rip)", "foo # c", "foo ", "foo, bar", "-8(%rbp)", "f\xc3\xa9"};
  size_t taken = 0;
  for (const char* mn : mnemonics)
    for (const char* target : targets) {
      const std::string line = std::string("\t") + mn + "\t" + target;
      as::x86_64::fast_line::Line got;
      std::vector<uint8_t> bytes;
      std::string name;
      if (!read_line(line, got, bytes, name)) continue;
      ++taken;
      EXPECT_EQ(got.kind, as::x86_64::fast_line::Line::Kind::Branch) << line;
      as::x86_64::types::ParsedLineView parsed;
      std::string scratch;
      ASSERT_TRUE(as::x86_64::parser::parse_line(line, parsed, scratch).ok()) << line;
      as::x86_64::encoder::Encoded enc;
      ASSERT_TRUE(as::x86_64::encoder::encode_into(parsed.mnemonic, parsed.operands, nullptr, 0, 0, enc).ok()) << line;
      EXPECT_EQ(bytes, std::vector<uint8_t>(enc.bytes, enc.bytes + enc.size)) << line;
      ASSERT_TRUE(enc.has_relocation) << line;
      EXPECT_EQ(name, enc.symbol) << line;
      // Every branch is told to the symbol table as one whose field ends it.
      EXPECT_EQ(enc.reloc_offset + 4, enc.size) << line;
      EXPECT_EQ(enc.addend, -4) << line;
      EXPECT_EQ(enc.kind, 1) << line;
    }
  EXPECT_EQ(taken, 20u * 7);

  // Labels: taken exactly when the general reader reads a label of the
  // same name.
  for (const char* line : {".L3:", "foo:", "_x.y9:", ".:", "A:", "f@x:", "9f:", "foo: ", " foo:", "foo::", "foo",
                           "foo:# c", ".globl\tfoo", "f\xc3\xa9:", ":"}) {
    as::x86_64::fast_line::Line got;
    std::vector<uint8_t> bytes;
    std::string name;
    const bool fast = read_line(line, got, bytes, name);
    as::x86_64::types::ParsedLineView parsed;
    std::string scratch;
    const bool general = as::x86_64::parser::parse_line(line, parsed, scratch).ok() &&
                         parsed.kind == as::x86_64::types::ParsedLineView::Kind::Label && parsed.name.size() + 1 == strlen(line);
    EXPECT_EQ(fast, general) << line;
    if (fast) {
      EXPECT_EQ(got.kind, as::x86_64::fast_line::Line::Kind::Label) << line;
      EXPECT_EQ(name, parsed.name) << line;
    }
  }
}

TEST(FastLine, MemoGivesWhatReadGives) {
  // Lines that differ only past a common start, lines longer than the
  // memo holds, and lines it must not take, each read several times
  // between the others; what follows the "\n" never counts.
  const std::vector<std::string> lines = {
      "\tmovq\t%rax, -24(%rbp)", "\tmovq\t%rax, -2(%rbp)",     "\tmovq\t%rax, -248(%rbp)",
      "\tmovq\t-8(%rbp), %rax",  "\tmovq\t-8(%rbp), %rcx",     "\tmovl\t%eax, %r8d",
      "\tret",                  "\tjmp\t.L1",                 ".L1:",
      "\tmovq\t$123456789012345678, %rax",                     "\tmovq\t$-123456789012345678, -2147483648(%r12)",
      "\tmovq\t%rax, %rcx # c",  "\tmovsd\t.LC0(%rip), %xmm0", "\tmovq\t%rax,%rcx",
      "\tmovq\t%rax, %rcx",      "\taddq\t%rcx, %rax",
  };
  as::x86_64::fast_line::Memo memo;
  for (int round = 0; round < 3; ++round)
    for (const std::string& line : lines)
      for (const char* after : {"", "\tmovq\t%rax, %rcx\n", "x"}) {
        as::x86_64::fast_line::Line want, got;
        std::vector<uint8_t> want_bytes, got_bytes;
        std::string want_name, got_name;
        const bool taken = read_line(line, want, want_bytes, want_name, nullptr, after);
        EXPECT_EQ(read_line(line, got, got_bytes, got_name, &memo, after), taken) << line;
        if (!taken) continue;
        EXPECT_EQ(got.kind, want.kind) << line;
        EXPECT_EQ(got_bytes, want_bytes) << line;
        EXPECT_EQ(got_name, want_name) << line;
      }
}

}  // namespace
