// Lines an assembler reads but cannot encode as written are errors that
// name the line, on all three targets: an operand would otherwise be
// dropped (a post-index, an extra operand), or the bytes would say
// something else (a register of another width, an indirect branch made
// direct). A label placed twice is one too.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "as/aarch64/assemble.h"
#include "as/riscv64/assemble.h"
#include "as/x86_64/assemble.h"

namespace {

// Hands short texts that must fail to the assembler of each target and compares the whole message,
// so a change of wording shows up as well as a line that is suddenly accepted. Each test passes
// its target's assemble function and a table of cases to expect_rejected, which runs every text as
// an assembly of its own. Line numbers in the messages count from 1, and several cases put a valid
// line first to show that the number follows the faulty one.
struct Case {
  const char* text;
  const char* message;
};

// The assemble function is a template parameter, so the three targets need not share a result
// type; it only has to offer ok() and error(). An accepted text ends the helper through
// ASSERT_FALSE, because error() is to be read only from a failed result. A wrong message is merely
// recorded, and the remaining cases still run.
template <typename Assemble>
void expect_rejected(Assemble assemble, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    auto r = assemble(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error(), c.message) << c.text;
  }
}

TEST(RejectedLines, X86_64) {
  // The suffix sets the width that registers must have: addl refuses %rax as 64-bit, movq refuses
  // %eax as 32-bit. Both messages name the register Rax, and only the size tells them apart.
  expect_rejected(as::x86_64::assemble::assemble, {
      {"f:\n\tret\nf:\n", "line 3: label f is already defined"},
      {"\tnop\n\tret %rax\n", "line 2: ret takes 0 operands, got 1"},
      {"\tpushq %rax, %rbx\n", "line 1: pushq takes 1 operand, got 2"},
      {"\tjmp .L1, .L2\n", "line 1: jmp takes 1 operand, got 2"},
      {"\tmovq %rax, %rbx, %rcx\n", "line 1: mov requires 2 operands, got 3"},
      {"\taddl %rax, %rbx\n", "line 1: expected 32-bit register at operand 0, got Register(SizedReg { reg: Rax, size: B64 })"},
      {"\tmovq %eax, -8(%rbp)\n", "line 1: expected 64-bit register at operand 0, got Register(SizedReg { reg: Rax, size: B32 })"},
      {"\tjmp *foo\n", "line 1: indirect operand not supported: '*foo'"},
      {"\tmovq (%rax,%rbx,258), %rcx\n", "line 1: scale must be 1, 2, 4 or 8, got 258"},
      {"\tmovq , %rax\n", "line 1: expected operand, got: ', %rax'"},
      // A mnemonic the encoder does not know stays a message of its own.
      {"\tnop\n\tfrob %rax\n", "unsupported mnemonic: frob"},
  });
}

TEST(RejectedLines, Aarch64) {
  expect_rejected(as::aarch64::assemble::assemble, {
      {"f:\n\tret\nf:\n", "line 3: label f is already defined"},
      {"\tldr x0, [x1], #8\n", "line 1: ldr: post-indexed addressing is not supported"},
      {"\tstrb w0, [x1], #1\n", "line 1: strb: post-indexed addressing is not supported"},
      {"\tldp x29, x30, [sp], #16\n", "line 1: ldp: post-indexed addressing is not supported"},
      {"\tldr x0, [x1, #8]!\n", "line 1: expected ',' or end of operands, got: '!'"},
      {"\tret\n\tret x30, x1\n", "line 2: ret: expected at most 1 operand, got 2"},
      {"\tmov x0, x1, x2\n", "line 1: mov: expected at most 2 operands, got 3"},
      {"\tcbnz x9, .L1, .L2\n", "line 1: cbnz: expected at most 2 operands, got 3"},
      {"\tmadd x0, x1, x2, x3, x4\n", "line 1: madd: expected at most 4 operands, got 5"},
      {"\tmadd x0, x1, x2, x3, x4, x5\n", "line 1: too many operands at: 'x5'"},
      {"\tadd x0, w1, x2\n", "line 1: add: registers of different widths"},
      {"\tadd x0, x1, w2\n", "line 1: add: registers of different widths"},
      {"\tadd x0, x1, x2, sxtw\n", "line 1: expected W register, got: Reg(2, X)"},
      {"\tsub w9, w9, #1, lsl #12\n\tsub w9, x9, #1\n", "line 2: sub: registers of different widths"},
      {"\tmul w9, w9, x10\n", "line 1: mul: registers of different widths"},
      {"\tsdiv x9, x9, w10\n", "line 1: sdiv: registers of different widths"},
      {"\tcsel w0, x1, x2, eq\n", "line 1: csel: registers of different widths"},
      {"\tlsl x9, w9, #3\n", "line 1: lsl: registers of different widths"},
      {"\tmov x9, w10\n", "line 1: mov: registers of different widths"},
      {"\tsmulh x0, w1, x2\n", "line 1: expected X register, got: Reg(1, W)"},
      {"\tsxtw x9, x9\n", "line 1: expected W register, got: Reg(9, X)"},
      {"\tfadd d0, s1, d2\n", "line 1: fadd: registers of different widths"},
      {"\tfcmp d16, s17\n", "line 1: fcmp: registers of different widths"},
      {"\tadd x9, x9, :lo12:.LC0, lsl #12\n", "line 1: expected no operand after :lo12:, got: Shift(Lsl, 12)"},
      {"\ttst x9, #1, lsl #3\n", "line 1: expected no operand after a logical immediate, got: Shift(Lsl, 3)"},
      {"\tand x9, x9, #1, lsl #3\n", "line 1: expected no operand after a logical immediate, got: Shift(Lsl, 3)"},
      {"\tadd x0, x1, x2, lsl\n", "line 1: expected shift with an amount, got: Shift(Lsl)"},
      {"\tret\n\tfrob x0\n", "unsupported mnemonic: frob"},
  });
}

TEST(RejectedLines, Riscv64) {
  // Operands are numbered from 0, and a memory operand such as 0(t0) counts as one, which makes
  // the 5 in the jalr case operand 2. For fadd.d the rounding mode rtz is accepted as operand 3,
  // and only the second mode, operand 4, is refused.
  expect_rejected(as::riscv64::assemble::assemble, {
      {"f:\n\tret\nf:\n", "line 3: label f is already defined"},
      {".Lf.a:\n\tret\n.Lf.a:\n", "line 3: label .Lf.a is already defined"},
      {"\tadd a0, a1, a2, a3\n", "line 1: add: unexpected operand 3, got Reg(A3)"},
      {"\tnop\n\tret a0\n", "line 2: ret: unexpected operand 0, got Reg(A0)"},
      {"\tld a0, 8(a1), 4\n", "line 1: ld: unexpected operand 2, got Imm(4)"},
      {"\tjalr ra, 0(t0), 5\n", "line 1: jalr: unexpected operand 2, got Imm(5)"},
      {"\tbnez t0, .L1, .L2\n", "line 1: bnez: unexpected operand 2, got Symbol(\".L2\")"},
      {"\tfadd.d ft0, ft1, ft2, rtz, rne\n", "line 1: fadd.d: unexpected operand 4, got Rm(Rne)"},
      {"\tli a0, 5, 6\n", "line 1: li: unexpected operand 2, got Imm(6)"},
      {"\tnop\n\tfrob a0\n", "unsupported mnemonic: frob"},
  });
}

}  // namespace
