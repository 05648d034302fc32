/*
 * Checks the x86_64 instruction encoder one line of assembly at a time: refused lines by their
 * exact error text, accepted ones by their bytes and, for branches, by their relocations. Each
 * case is a table row whose text goes through the real parser and then the encoder, so operands
 * reach the encoder just as the parser builds them. Bytes are compared as hex text, which keeps
 * the tables readable and shows a mismatch directly. The tests share no state; what a branch can
 * resolve against is passed in with each call.
 */
#include <gtest/gtest.h>

#include "as/x86_64/encoder.h"
#include "as/x86_64/parser.h"

namespace {

using as::x86_64::encoder::LabelMap;

// Parses one line and encodes its first entry as if it stood at `offset` of `section`. The
// defaults suit instructions that depend on neither place nor labels. The line must hold an
// instruction, since the first entry is taken without a look at its kind or at how many there are.
common::Result<as::x86_64::encoder::EncodeResult, std::string> enc(std::string_view line, const LabelMap& labels = {},
                                                           uint64_t offset = 0, size_t section = 0) {
  auto p = as::x86_64::parser::parse(line);
  // EXPECT rather than ASSERT, because a fatal assertion returns void and cannot stand in a
  // function that returns a value. It also means that a line the parser refuses fails the test
  // even where an error is wanted: the messages in the rejection table must come from the encoder.
  EXPECT_TRUE(p.ok()) << line << ": " << (p.ok() ? "" : p.error());
  if (!p.ok()) return common::err(p.error());
  const auto& l = (*p)[0];
  return as::x86_64::encoder::encode(l.mnemonic, l.operands, labels, offset, section);
}

// Two uppercase digits a byte with single spaces between, the form the tables are written in:
// 0x48, 0xF7 gives "48 F7", and no bytes give an empty string.
std::string hex(const std::vector<uint8_t>& b) {
  std::string s;
  // Exactly enough for a space, two digits and the terminating zero.
  char buf[4];
  for (size_t i = 0; i < b.size(); ++i) {
    std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", b[i]);
    s += buf;
  }
  return s;
}

// Messages are compared whole, printed operands included, so a change to how an operand is printed
// shows up here too. Operand numbers count from 0. Some rows also pin the order of the checks:
// `sete %xmm0` has both the wrong class and the wrong width, and the class is what gets reported.
// The immediate rows sit right at the edge: 2147483648 is one above the largest signed 32-bit
// value and -2147483649 one below the smallest.
TEST(AsEncoder, RejectsWithTheFamilyMessage) {
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"jae .L1", "unsupported mnemonic: jae"},
      {"MOVQ %rax, %rbx", "unsupported mnemonic: MOVQ"},
      {"movq %rax", "mov requires 2 operands, got 1"},
      {"addq %rax", "ALU instruction requires 2 operands, got 1"},
      {"movzbl %al", "movz/movs requires 2 operands"},
      {"movslq %eax", "movslq requires 2 operands"},
      {"testq %rax", "test requires 2 operands"},
      {"imulq %rax", "imul requires 2 operands"},
      {"shlq %cl", "shift requires 2 operands"},
      {"leaq (%rax)", "leaq requires 2 operands"},
      {"movsd %xmm0", "movsd requires 2 operands"},
      {"addsd %xmm0", "SSE arithmetic requires 2 operands"},
      {"ucomisd %xmm0", "ucomisd requires 2 operands"},
      {"xorpd %xmm0", "xorpd requires 2 operands"},
      {"cvtsi2sdq %rax", "cvtsi2sdq requires 2 operands"},
      {"cvttsd2siq %xmm0", "cvttsd2siq requires 2 operands"},
      {"movq $1, $2", "unsupported mov operand combination"},
      {"movq (%rax), (%rcx)", "unsupported mov operand combination"},
      {"movzbl $1, %eax", "unsupported movz/movs operand combination"},
      {"movslq %eax, (%rax)", "unsupported movslq operand combination"},
      {"addq (%rax), (%rcx)", "unsupported ALU operand combination"},
      {"testq %rax, (%rcx)", "unsupported test operand combination"},
      {"imulq (%rax), %rcx", "unsupported imul operand combination"},
      {"movsd $1, %xmm0", "unsupported movsd operand combination"},
      {"shlq %cx, %rax", "shift source must be %cl or immediate"},
      {"shlq (%rcx), %rax", "shift source must be %cl or immediate"},
      {"sete", "missing operand 0"},
      {"call", "missing operand 0"},
      {"pushq $1", "expected register at operand 0, got Immediate(1)"},
      {"leaq %rax, %rcx", "expected memory at operand 0, got Register(SizedReg { reg: Rax, size: B64 })"},
      {"leaq (%rax), $1", "expected register at operand 1, got Immediate(1)"},
      {"jmp %rax", "expected label at operand 0, got Register(SizedReg { reg: Rax, size: B64 })"},
      {"addsd (%rcx), %xmm0",
       "expected register at operand 0, got Memory(MemOperand { disp: None, base: Some(SizedReg { reg: Rcx, size: "
       "B64 }), index: None, scale: 1 })"},
      {"movq 8(), %rax", "memory operand must have a base register"},
      // 64-bit forms sign-extend a 32-bit immediate: a wider one is refused.
      {"addq $2147483648, %rax", "immediate 2147483648 out of range for addq"},
      {"cmpq $-2147483649, %rcx", "immediate -2147483649 out of range for cmpq"},
      {"andq $4294967295, (%rcx)", "immediate 4294967295 out of range for andq"},
      {"movq $4294967296, -8(%rbp)", "immediate 4294967296 out of range for movq"},
      {"testq $2147483648, %rax", "immediate 2147483648 out of range for testq"},
      // Forms with no faithful encoding.
      {"movq sym(%rax), %rcx", "symbol displacement 'sym' needs %rip as base register"},
      {"movq (%rax,%rsp), %rcx", "%rsp cannot be an index register"},
      {"movq (%rax,%rbx,3), %rcx", "scale must be 1, 2, 4 or 8, got 3"},
      {"movq (%eax), %rcx", "base register must be a 64-bit general register: SizedReg { reg: Rax, size: B32 }"},
      {"movq (%xmm0), %rcx", "base register must be a 64-bit general register: SizedReg { reg: Xmm0, size: B64 }"},
      {"movq (%rax,%ebx), %rcx", "index register must be a 64-bit general register: SizedReg { reg: Rbx, size: B32 }"},
      {"movq (%rip,%rax), %rcx", "an index register cannot be used with %rip"},
      {"movq 4294967296(%rbp), %rax", "displacement 4294967296 does not fit in 32 bits"},
      {"movq %xmm0, %rax", "expected general register at operand 0, got Register(SizedReg { reg: Xmm0, size: B64 })"},
      {"movq %rip, %rax", "expected general register at operand 0, got Register(SizedReg { reg: Rip, size: B64 })"},
      {"addl $1, %xmm0", "expected general register at operand 1, got Register(SizedReg { reg: Xmm0, size: B64 })"},
      {"movsd %rax, %xmm0", "expected xmm register at operand 0, got Register(SizedReg { reg: Rax, size: B64 })"},
      {"addsd %xmm1, %rax", "expected xmm register at operand 1, got Register(SizedReg { reg: Rax, size: B64 })"},
      {"cvtsi2sdq %xmm1, %xmm0", "expected general register at operand 0, got Register(SizedReg { reg: Xmm1, size: B64 })"},
      {"cvttsd2siq %xmm0, %xmm1", "expected general register at operand 1, got Register(SizedReg { reg: Xmm1, size: B64 })"},
      {"sete %xmm0", "expected general register at operand 0, got Register(SizedReg { reg: Xmm0, size: B64 })"},
      // A register of another width than the suffix names: no field holds it.
      {"addl %rax, %rbx", "expected 32-bit register at operand 0, got Register(SizedReg { reg: Rax, size: B64 })"},
      {"movq %eax, %rbx", "expected 64-bit register at operand 0, got Register(SizedReg { reg: Rax, size: B32 })"},
      {"movb %al, %ecx", "expected 8-bit register at operand 1, got Register(SizedReg { reg: Rcx, size: B32 })"},
      {"movl (%rax), %rcx", "expected 32-bit register at operand 1, got Register(SizedReg { reg: Rcx, size: B64 })"},
      {"movzbl %ax, %eax", "expected 8-bit register at operand 0, got Register(SizedReg { reg: Rax, size: B16 })"},
      {"movslq %eax, %ecx", "expected 64-bit register at operand 1, got Register(SizedReg { reg: Rcx, size: B32 })"},
      {"testb %al, %eax", "expected 8-bit register at operand 1, got Register(SizedReg { reg: Rax, size: B32 })"},
      {"imulq %eax, %rcx", "expected 64-bit register at operand 0, got Register(SizedReg { reg: Rax, size: B32 })"},
      {"negl %rax", "expected 32-bit register at operand 0, got Register(SizedReg { reg: Rax, size: B64 })"},
      {"shlq %cl, %eax", "expected 64-bit register at operand 1, got Register(SizedReg { reg: Rax, size: B32 })"},
      {"sete %eax", "expected 8-bit register at operand 0, got Register(SizedReg { reg: Rax, size: B32 })"},
      {"pushq %eax", "expected 64-bit register at operand 0, got Register(SizedReg { reg: Rax, size: B32 })"},
      {"leaq (%rax), %eax", "expected 64-bit register at operand 1, got Register(SizedReg { reg: Rax, size: B32 })"},
      {"cvtsi2sdq %eax, %xmm0", "expected 64-bit register at operand 0, got Register(SizedReg { reg: Rax, size: B32 })"},
      {"cvttsd2siq %xmm0, %eax", "expected 64-bit register at operand 1, got Register(SizedReg { reg: Rax, size: B32 })"},
      // Operands after those a mnemonic takes would be dropped.
      {"ret %rax", "ret takes 0 operands, got 1"},
      {"cqto %rax", "cqto takes 0 operands, got 1"},
      {"pushq %rax, %rbx", "pushq takes 1 operand, got 2"},
      {"negq %rax, %rcx", "negq takes 1 operand, got 2"},
      {"sete %al, %cl", "sete takes 1 operand, got 2"},
      {"jmp .L1, .L2", "jmp takes 1 operand, got 2"},
      {"jne .L1, .L2", "jne takes 1 operand, got 2"},
      {"call f, g", "call takes 1 operand, got 2"},
      {"movq %rax, %rbx, %rcx", "mov requires 2 operands, got 3"},
  };
  for (const Case& c : cases) {
    auto r = enc(c.line);
    // The text after `<<` is evaluated only when the assertion fails, that is when there is a
    // result whose bytes can be read. An accepted line ends the test here, while a wrong message
    // below lets the remaining rows run.
    ASSERT_FALSE(r.ok()) << c.line << " encoded as " << hex(r->bytes);
    EXPECT_EQ(r.error(), c.message) << c.line;
  }
}

// Forms whose bytes differ from GNU as only by the choice among equivalent
// encodings, or that the table cannot express.
TEST(AsEncoder, FixedLengthForms) {
  // The immediates show how wide the field is. 200 does not fit a signed byte, so `cmpl` carries
  // four bytes, C8 00 00 00. 300 is 0x12C and `movb` keeps only the low byte, 2C. 4294967295 fills
  // the 32 bits of `movl`, whereas the rejection table has `andq` refuse the same value.
  struct Case {
    const char* line;
    const char* bytes;
  } cases[] = {
      {"testq $1, %rax", "48 F7 C0 01 00 00 00"},  // no short rax form: the length stays fixed
      {"testl $1, %eax", "F7 C0 01 00 00 00"},
      {"testb $1, %al", "F6 C0 01"},
      {"cmpl $200, %ecx", "81 F9 C8 00 00 00"},
      {"movb $300, %al", "B0 2C"},
      {"movl $4294967295, %eax", "B8 FF FF FF FF"},
  };
  for (const Case& c : cases) {
    auto r = enc(c.line);
    ASSERT_TRUE(r.ok()) << c.line << ": " << r.error();
    EXPECT_EQ(hex(r->bytes), c.bytes) << c.line;
  }
}

TEST(AsEncoder, BranchesResolveWithinTheirSection) {
  // Each name maps to its section and its offset there: both labels lie in section 0, `.L1` at 0
  // and `f` at 100.
  LabelMap labels{{".L1", {0, 0}}, {"f", {0, 100}}};
  // `offset` and `section` say where the branch itself stands. The displacement counts from the
  // end of the instruction: the 5-byte `jmp` at 10 ends at 15, giving -15 (F1 FF FF FF), and the
  // 6-byte `jne` ends at 16, giving -16 (F0 FF FF FF). A label known in another section is treated
  // like an unknown name: a zero field and a relocation.
  struct Case {
    const char* line;
    uint64_t offset;
    size_t section;
    const char* bytes;
    bool reloc;
  } cases[] = {
      {"jmp .L1", 10, 0, "E9 F1 FF FF FF", false},
      {"jne .L1", 10, 0, "0F 85 F0 FF FF FF", false},
      {"call f", 10, 0, "E8 55 00 00 00", false},  // forward: 100 - 15
      {"jmp .L1", 10, 1, "E9 00 00 00 00", true},
      {"jmp .Lother", 10, 0, "E9 00 00 00 00", true},
      {"call printf", 0, 0, "E8 00 00 00 00", true},
  };
  for (const Case& c : cases) {
    auto r = enc(c.line, labels, c.offset, c.section);
    ASSERT_TRUE(r.ok()) << c.line;
    EXPECT_EQ(hex(r->bytes), c.bytes) << c.line;
    // Fatal, since the checks below index the first relocation.
    ASSERT_EQ(r->relocations.size(), c.reloc ? 1u : 0u) << c.line;
    if (c.reloc) {
      EXPECT_EQ(r->relocations[0].kind, 1);
      // Counted from the start of the instruction, not of the section: the `jmp` rows at offset 10
      // expect 1 as well. It is 1 because the relocated rows all have a one-byte opcode; a
      // conditional branch, with two, would need another value.
      EXPECT_EQ(r->relocations[0].offset, 1u);
      // The field is four bytes long and the displacement counts from its end, hence -4.
      EXPECT_EQ(r->relocations[0].addend, -4);
    }
  }
}

}  // namespace
