// Exact x86-64 text for the entry, parameters, terminators and instruction
// selection.
#include <gtest/gtest.h>

#include "as/x86_64/assemble.h"
#include "codegen/codegen.h"
#include "ir_fixture.h"

using namespace cgtest;

// When generation fails, the error text goes into the test failure and the caller gets an empty
// string, so a later line check fails as well instead of reading a missing result.
static std::string gen(const Fn& f) {
  auto r = codegen::generate(module_of({f.f}), codegen::Target::X86_64);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().to_string());
  return r.ok() ? *r : "";
}

// The text is named twice in the expansion: once for the check and once for the failure message. A
// generating call passed here therefore runs a second time when the check fails.
#define EXPECT_LINES(text, ...) EXPECT_TRUE(has_lines(text, {__VA_ARGS__})) << text

// With no values there are no slots, so the prologue has no subq. The comparison covers the whole
// module text, including the blank line after the function and the closing stack note.
TEST(X86Function, MainReturnsZero) {
  Fn f("main");
  f.ret(c(0));
  EXPECT_EQ(gen(f),
            "\t.text\n\t.globl\tmain\nmain:\n\tpushq\t%rbp\n\tmovq\t%rsp, %rbp\n\tmovq\t$0, %rax\n"
            "\tmovq\t%rbp, %rsp\n\tpopq\t%rbp\n\tret\n\n\t.section .note.GNU-stack,\"\",@progbits\n");
}

TEST(X86Function, ParameterStores) {
  // (double, int, double, long): separate integer and xmm counters.
  Fn f("f", {f64(), i32(), f64(), i64()}, voidt());
  // One alloca per parameter, in parameter order, gives the entry code a slot to store each
  // incoming value in.
  for (auto& p : f.f.params) f.alloca_(p.second);
  f.ret();
  // The two classes count separately: the doubles take %xmm0 and %xmm1, the integers %rdi and
  // %rsi, while the slots follow the parameter order. The i32 is stored as a full 8-byte word.
  EXPECT_LINES(gen(f), "subq\t$32, %rsp", "movsd\t%xmm0, -8(%rbp)", "movq\t%rdi, -16(%rbp)", "movsd\t%xmm1, -24(%rbp)",
               "movq\t%rsi, -32(%rbp)", "movq\t%rbp, %rsp");

  // Seven and eight integer parameters: the rest from 16(%rbp) upward.
  Fn g("g", std::vector<IrType>(8, i64()), voidt());
  for (auto& p : g.f.params) g.alloca_(p.second);
  g.ret();
  // The saved %rbp is at 0(%rbp) and the return address at 8(%rbp), so the seventh parameter is at
  // 16(%rbp) and the eighth at 24(%rbp). They pass through %rax because movq cannot copy memory to
  // memory.
  EXPECT_LINES(gen(g), "movq\t%r9, -48(%rbp)", "movq\t16(%rbp), %rax", "movq\t%rax, -56(%rbp)", "movq\t24(%rbp), %rax",
               "movq\t%rax, -64(%rbp)");

  // A float parameter arrives in single precision, in a register or the low
  // half of its stack word, and its slot holds the 4-byte float.
  Fn h("h", std::vector<IrType>(9, f32()), voidt());
  for (auto& p : h.f.params) h.alloca_(p.second);
  h.ret();
  std::string ht = gen(h);
  // Nine slots of 8 bytes are 72 bytes, rounded up to 80 to keep %rsp a multiple of 16.
  EXPECT_LINES(ht, "subq\t$80, %rsp", "movss\t%xmm0, -8(%rbp)");
  // The ninth float is copied as 4 raw bytes through %eax, so the upper half of its stack word is
  // not read.
  EXPECT_LINES(ht, "movss\t%xmm7, -64(%rbp)", "movl\t16(%rbp), %eax", "movl\t%eax, -72(%rbp)");
  // The incoming floats are already in single precision; a narrowing here would treat their bits
  // as part of a double and spoil them.
  EXPECT_EQ(ht.find("cvtsd2ss"), std::string::npos) << ht;
}

// Covers three widths of condition: a comparison result tested as one byte, an i32 as four bytes,
// and a double compared with zero. The slots are the parameter at -8, v at -16, t at -24 and d at
// -32.
TEST(X86Function, BlocksAndTerminators) {
  Fn f("f", {i32()});
  Operand p = f.alloca_(i32());
  Operand v = f.load(i32(), p);
  Operand t = f.cmp(CmpPredicate::Slt, i32(), v, c(10));
  f.condbr(t, "then", "else");
  f.block("then");
  f.condbr(v, "else", "end");  // an i32 condition is tested as 4 bytes
  f.block("else");
  Operand d = f.load(f64(), p);
  f.condbr(d, "end", "end");
  f.block("end");
  // The terminator is set directly on the last block, and it has to come out as ud2, so that
  // control cannot run on into whatever follows.
  f.f.blocks.back().terminator = Terminator::Unreachable{};
  std::string s = gen(f);
  // The true target is reached by the conditional jump and the false one by the plain jump after
  // it. The {disp32} prefix asks the assembler for a 4-byte displacement, which fixes the length
  // of the jump whatever its distance.
  EXPECT_LINES(s, "setl\t%al", "movzbq\t%al, %rax", "movq\t%rax, -24(%rbp)", "movq\t-24(%rbp), %rax",
               "testb\t%al, %al", "{disp32} jne\t.Lf.then", "{disp32} jmp\t.Lf.else", ".Lf.then:", "movq\t-16(%rbp), %rax",
               "testl\t%eax, %eax", "{disp32} jne\t.Lf.else", "{disp32} jmp\t.Lf.end", ".Lf.else:");
  // A floating condition: non-zero or NaN is true.
  EXPECT_LINES(s, "movsd\t-32(%rbp), %xmm0", "xorpd\t%xmm1, %xmm1", "ucomisd\t%xmm1, %xmm0", "sete\t%al",
               "setnp\t%cl", "movzbq\t%al, %rax", "movzbq\t%cl, %rcx", "testq\t%rcx, %rax", "{disp32} je\t.Lf.end",
               "{disp32} jmp\t.Lf.end", ".Lf.end:", "ud2");
}

TEST(X86Function, MissingValueIsAnError) {
  // Read by a branch and by a return.
  Fn f("f");
  // Value 42 has no defining instruction, so there is no slot to read. The error has to name both
  // the value and the function.
  f.condbr(Operand::value(42), "a", "a");
  auto r = codegen::generate(module_of({f.f}), codegen::Target::X86_64);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().to_string(), "Codegen error: value %42 is used but never defined in function 'f'");
  Fn g("g");
  g.ret(Operand::value(7));
  r = codegen::generate(module_of({g.f}), codegen::Target::X86_64);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().to_string(), "Codegen error: value %7 is used but never defined in function 'g'");
}

TEST(X86Function, StackFrameTooLarge) {
  Fn f("big");
  // Slot offsets from %rbp are signed 32-bit displacements. An array of 2^31 bytes must end in an
  // error and not in offsets that have wrapped.
  f.alloca_(IrType::array(i8(), 1ull << 31));
  f.ret(c(0));
  auto r = codegen::generate(module_of({f.f}), codegen::Target::X86_64);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().to_string(), "Codegen error: stack frame too large in function 'big'");
}

TEST(X86Function, SlotTextsOfDeepFramesAndLaterFunctions) {
  // Slots below the first 2^16 words of a frame, and a smaller function
  // after a larger one: every operand names its own slot.
  Fn big("big");
  big.alloca_(IrType::array(i8(), 1 << 20));
  // The array takes 1048576 bytes, so this slot is at -1048584 and the loaded value's at -1048592,
  // which is also the frame size, already a multiple of 16.
  Operand p = big.alloca_(i64());
  Operand v = big.load(i64(), p);
  big.store(i64(), v, p);
  big.ret(c(0));
  Fn small("small");
  Operand q = small.alloca_(i64());
  small.ret(small.load(i64(), q));
  // The same small function is generated before and after the big one, so anything kept from the
  // deep frame would show in the second copy. The repeated name does no harm, since this text is
  // not assembled.
  auto r = codegen::generate(module_of({small.f, big.f, small.f}), codegen::Target::X86_64);
  ASSERT_TRUE(r.ok()) << r.error().to_string();
  EXPECT_LINES(*r, "subq\t$1048592, %rsp", "movq\t-1048584(%rbp), %rax", "movq\t%rax, -1048592(%rbp)",
               "movq\t-1048592(%rbp), %rax", "movq\t%rax, -1048584(%rbp)");
  std::string small_text = "small:\n\tpushq\t%rbp\n\tmovq\t%rsp, %rbp\n\tsubq\t$16, %rsp\n\tmovq\t-8(%rbp), %rax\n"
                           "\tmovq\t%rax, -16(%rbp)\n\tmovq\t-16(%rbp), %rax\n";
  // Before and after the deep frame alike.
  std::size_t first = r->find(small_text);
  ASSERT_NE(first, std::string::npos) << *r;
  // Searching from one past the first hit finds the second copy, so both must match to the letter.
  EXPECT_NE(r->find(small_text, first + 1), std::string::npos) << *r;
}

// The lambda builds one operation on two call results, which come from slots and not from
// constants. The left operand waits in %r10 while the right one is loaded into %rcx, then returns
// to %rax, where division and the result store need it.
TEST(X86Select, IntegerArithmetic) {
  // Operands in slots -8 and -16, result at -24.
  auto seq = [](BinOpKind op, IrType t) {
    Fn f("f");
    Operand a = f.call(t, "x", {});
    Operand b = f.call(t, "y", {});
    f.bin(op, t, a, b);
    return gen(f);
  };
  EXPECT_LINES(seq(BinOpKind::Add, i32()), "movq\t-8(%rbp), %rax", "movl\t%eax, %r10d", "movq\t-16(%rbp), %rcx",
               "movl\t%r10d, %eax", "addl\t%ecx, %eax", "movq\t%rax, -24(%rbp)");
  // idivl divides the 64-bit pair %edx:%eax, so cltd must first spread the sign of %eax into %edx.
  EXPECT_LINES(seq(BinOpKind::SDiv, i32()), "movl\t%r10d, %eax", "cltd", "idivl\t%ecx", "movq\t%rax, -24(%rbp)");
  // Division leaves the remainder in %rdx; it is moved to %rax so that the result is stored from
  // the same register as for the other operations.
  EXPECT_LINES(seq(BinOpKind::SRem, i64()), "movq\t%r10, %rax", "cqto", "idivq\t%rcx", "movq\t%rdx, %rax");
  EXPECT_LINES(seq(BinOpKind::Mul, ptr(i8())), "imulq\t%rcx, %rax");
  // A variable shift takes its count from %cl, which is why the right operand is loaded into %rcx.
  // A 16-bit left shift can work on 32 bits, as its low 16 bits come out the same.
  EXPECT_LINES(seq(BinOpKind::Shl, i16()), "shll\t%cl, %eax");
  EXPECT_LINES(seq(BinOpKind::LShr, i64()), "shrq\t%cl, %rax");
  // Unsigned division divides unsigned.
  EXPECT_LINES(seq(BinOpKind::UDiv, i32()), "movl\t%r10d, %eax", "xorl\t%edx, %edx", "divl\t%ecx",
               "movq\t%rax, -24(%rbp)");
  // The upper half of the dividend is cleared instead of sign-filled; with cqto a dividend with
  // its top bit set would be divided as a negative number.
  EXPECT_LINES(seq(BinOpKind::URem, i64()), "xorq\t%rdx, %rdx", "divq\t%rcx", "movq\t%rdx, %rax");
  // One-byte operands are extended before a division reads all 32 bits.
  EXPECT_LINES(seq(BinOpKind::SDiv, i8()), "movl\t%r10d, %eax", "movsbq\t%al, %rax", "movsbq\t%cl, %rcx", "cltd",
               "idivl\t%ecx");
  // An arithmetic shift brings upper bits down into the result, so the value is sign-extended
  // first. The count needs no extension because %cl alone is read.
  EXPECT_LINES(seq(BinOpKind::AShr, i16()), "movswq\t%ax, %rax", "sarl\t%cl, %eax");
  // The remainder is unsigned, so both bytes are zero-extended: a byte holding 0xff has to enter
  // the division as 255, not as -1.
  EXPECT_LINES(seq(BinOpKind::URem, i8()), "movzbl\t%al, %eax", "movzbl\t%cl, %ecx", "xorl\t%edx, %edx");
}

TEST(X86Select, FloatArithmeticAndUnsupportedOps) {
  Fn f("f", {}, f64());
  // The operation's type decides the arithmetic, so the integer constant 2 is converted to a
  // double in %xmm1 before the multiplication.
  Operand x = f.bin(BinOpKind::Mul, f64(), cf(1.5), c(2));
  f.ret(x);
  EXPECT_LINES(gen(f), "movsd\t.LCf_0(%rip), %xmm0", "movq\t$2, %rax", "cvtsi2sdq\t%rax, %xmm1",
               "mulsd\t%xmm1, %xmm0", "movsd\t%xmm0, -8(%rbp)", "movsd\t-8(%rbp), %xmm0");
  Fn g("g", {}, f64());
  // A floating remainder has no lowering, and the error names both the operation and the function.
  g.bin(BinOpKind::SRem, f64(), cf(1.5), cf(2.5));
  auto r = codegen::generate(module_of({g.f}), codegen::Target::X86_64);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().to_string(), "Codegen error: floating-point 'srem' is not supported in function 'g'");
}

TEST(X86Select, Comparisons) {
  auto seq = [](CmpPredicate p, IrType t) {
    Fn f("f");
    Operand a = f.call(t, "x", {});
    Operand b = f.call(t, "y", {});
    f.cmp(p, t, a, b);
    return gen(f);
  };
  // In AT&T operand order cmpl computes %r10d minus %ecx, left minus right, so setl means left <
  // right. setl writes one byte, hence the movzbq before the full slot is stored.
  EXPECT_LINES(seq(CmpPredicate::Slt, i32()), "movl\t%eax, %r10d", "movq\t-16(%rbp), %rcx", "cmpl\t%ecx, %r10d",
               "setl\t%al", "movzbq\t%al, %rax", "movq\t%rax, -24(%rbp)");
  // Pointers compare as 64-bit unsigned numbers, so the flag test is setae and not the signed
  // setge.
  EXPECT_LINES(seq(CmpPredicate::Uge, ptr(i8())), "cmpq\t%rcx, %r10", "setae\t%al");
  // Narrow operands compare as their own width's values.
  EXPECT_LINES(seq(CmpPredicate::Sgt, i8()), "movq\t-8(%rbp), %rax", "movsbq\t%al, %rax", "movl\t%eax, %r10d",
               "movq\t-16(%rbp), %rcx", "movsbq\t%cl, %rcx", "cmpl\t%ecx, %r10d", "setg\t%al");
  // For equality, zero-extending serves as well as sign-extending, provided both sides are treated
  // alike; stray upper bits would make equal values differ.
  EXPECT_LINES(seq(CmpPredicate::Eq, i16()), "movzwl\t%ax, %eax", "movl\t%eax, %r10d", "movq\t-16(%rbp), %rcx",
               "movzwl\t%cx, %ecx");
  // Floating comparisons are false on a NaN operand, except ne.
  EXPECT_LINES(seq(CmpPredicate::Eq, f64()), "movsd\t-8(%rbp), %xmm0", "movsd\t-16(%rbp), %xmm1",
               "ucomisd\t%xmm1, %xmm0", "sete\t%al", "setnp\t%cl", "movzbq\t%al, %rax", "movzbq\t%cl, %rcx",
               "andq\t%rcx, %rax", "movq\t%rax, -24(%rbp)");
  // ucomisd sets the zero and the parity flag on a NaN, so sete alone would call NaN equal to
  // itself. Equality therefore also requires setnp, and inequality accepts setp as an alternative.
  EXPECT_LINES(seq(CmpPredicate::Ne, f64()), "setne\t%al", "setp\t%cl", "movzbq\t%al, %rax", "movzbq\t%cl, %rcx",
               "orq\t%rcx, %rax");
  // The operands are swapped so that less-than becomes "above". A NaN sets the carry flag, which
  // makes seta and setae false, while setb on the unswapped operands would be true.
  EXPECT_LINES(seq(CmpPredicate::Slt, f32()), "ucomisd\t%xmm0, %xmm1", "seta\t%al", "movzbq\t%al, %rax");
  EXPECT_LINES(seq(CmpPredicate::Sle, f64()), "ucomisd\t%xmm0, %xmm1", "setae\t%al");
  // Greater-than already reads as "above" in the natural order, so no swap is needed for it or for
  // greater-or-equal.
  EXPECT_LINES(seq(CmpPredicate::Sgt, f64()), "ucomisd\t%xmm1, %xmm0", "seta\t%al");
  EXPECT_LINES(seq(CmpPredicate::Sge, f64()), "ucomisd\t%xmm1, %xmm0", "setae\t%al");
}

TEST(X86Select, LoadsAndStoresMoveTheirOwnBytes) {
  Fn f("f");
  // An alloca's address is known relative to %rbp, so accesses through it name the slot directly.
  // The pointer p is a run-time value and has to be loaded into %rcx first.
  Operand arr = f.alloca_(IrType::array(i32(), 2));  // -8
  Operand p = f.call(ptr(i8()), "p", {});            // -16
  Operand fl = f.alloca_(f32());                      // -24
  f.store(i32(), c(5), arr);
  f.store(i8(), c(1), arr);
  f.store(i16(), c(2), p);
  // Storing an alloca as a value stores its address, hence the leaq and not a load of the array's
  // contents.
  f.store(i64(), arr, p);
  f.store(f32(), cf(0.5), fl);
  f.store(f64(), cf(0.5), p);
  f.load(i8(), p);
  f.load(i16(), arr);
  f.load(i32(), p);
  f.load(f32(), fl);
  f.load(f64(), p);
  f.load(ptr(i8()), arr);
  std::string s = gen(f);
  EXPECT_LINES(s, "movq\t$5, %rax", "movl\t%eax, -8(%rbp)", "movq\t$1, %rax", "movb\t%al, -8(%rbp)",
               "movq\t$2, %rax", "movq\t-16(%rbp), %rcx", "movw\t%ax, (%rcx)", "leaq\t-8(%rbp), %rax",
               "movq\t-16(%rbp), %rcx", "movq\t%rax, (%rcx)", "movsd\t.LCf_0(%rip), %xmm0", "cvtsd2ss\t%xmm0, %xmm0",
               "movss\t%xmm0, -24(%rbp)", "movsd\t.LCf_0(%rip), %xmm0", "movq\t-16(%rbp), %rcx",
               "movsd\t%xmm0, (%rcx)");
  // Loaded i8 and i16 values are zero-extended, i32 values are sign-extended and a float is
  // widened to a double, so that each result fills its 8-byte slot.
  EXPECT_LINES(s, "movq\t-16(%rbp), %rcx", "movzbl\t(%rcx), %eax", "movq\t%rax, -32(%rbp)", "movzwl\t-8(%rbp), %eax",
               "movq\t%rax, -40(%rbp)", "movq\t-16(%rbp), %rcx", "movslq\t(%rcx), %rax", "movq\t%rax, -48(%rbp)",
               "cvtss2sd\t-24(%rbp), %xmm0", "movsd\t%xmm0, -56(%rbp)", "movq\t-16(%rbp), %rcx",
               "movsd\t(%rcx), %xmm0", "movsd\t%xmm0, -64(%rbp)", "movq\t-8(%rbp), %rax", "movq\t%rax, -72(%rbp)");

  // Whole aggregates are copied through their slots, piece by piece.
  IrType pair = IrType::structure({i64(), i64()});
  Fn g("g");
  // An aggregate starts at the lowest address of its slot, so this pair has its first field at -16
  // and its second at -8.
  Operand from = g.alloca_(pair);  // -16
  Operand to = g.alloca_(pair);    // -32
  Operand v = g.load(pair, from);  // -48, 16 bytes
  g.store(pair, v, to);
  // Sixteen bytes move as two 8-byte words through %rax, lower word first. The load copies the
  // source into the value's own slot at -48, and the store copies from there to -32.
  EXPECT_LINES(gen(g), "subq\t$48, %rsp", "movq\t-16(%rbp), %rax", "movq\t%rax, -48(%rbp)", "movq\t-8(%rbp), %rax",
               "movq\t%rax, -40(%rbp)", "movq\t-48(%rbp), %rax", "movq\t%rax, -32(%rbp)", "movq\t-40(%rbp), %rax",
               "movq\t%rax, -24(%rbp)");
  Fn h("h");
  Operand hp = h.call(ptr(i8()), "p", {});                         // -8
  Operand q = h.load(IrType::array(i8(), 7), hp);                  // -16
  h.store(IrType::array(i8(), 7), q, h.call(ptr(i8()), "p", {}));  // -24
  // Seven bytes are split as 4 + 2 + 1 at offsets 0, 4 and 6, which land at -16, -12 and -10.
  // Copying a full 8-byte word would read one byte beyond the source.
  EXPECT_LINES(gen(h), "movq\t-8(%rbp), %rcx", "movl\t(%rcx), %eax", "movl\t%eax, -16(%rbp)", "movw\t4(%rcx), %ax",
               "movw\t%ax, -12(%rbp)", "movb\t6(%rcx), %al", "movb\t%al, -10(%rbp)");
  // Aggregates passed or returned by value are refused, not miscompiled.
  g.call(i32(), "use", {v});
  // The same function with one more instruction is now refused, and the message gives the
  // argument's size and the callee.
  auto r = codegen::generate(module_of({g.f}), codegen::Target::X86_64);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().to_string(), "Codegen error: passing a 16-byte argument to 'use' is not supported in function 'g'");
  // No instruction is added to k: the by-value parameter is enough for the refusal.
  Fn k("k", {pair}, voidt());
  r = codegen::generate(module_of({k.f}), codegen::Target::X86_64);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().to_string(), "Codegen error: the 16-byte parameter 'p0' is not supported in function 'k'");
}

TEST(X86Select, Calls) {
  auto call_text = [](std::vector<Operand> args, IrType ret = i32()) {
    Fn f("f");
    f.call(ret, "callee", std::move(args));
    return gen(f);
  };
  // One stack argument takes 8 bytes, so another 8 are reserved before it to keep %rsp 16-byte
  // aligned at the call; the addq of 16 afterwards removes both.
  EXPECT_LINES(call_text({c(1), c(2), c(3), c(4), c(5), c(6), c(7)}), "subq\t$8, %rsp", "movq\t$7, %rax",
               "pushq\t%rax", "movq\t$1, %rdi", "movq\t$2, %rsi", "movq\t$3, %rdx", "movq\t$4, %rcx", "movq\t$5, %r8",
               "movq\t$6, %r9", "xorq\t%rax, %rax", "call\tcallee", "addq\t$16, %rsp", "movq\t%rax, -8(%rbp)");
  // Two stack arguments keep the alignment by themselves. The subq here is the frame's own, one
  // 8-byte slot rounded up to 16. The eighth argument is pushed before the seventh, which leaves
  // the seventh at the lower address.
  EXPECT_LINES(call_text({c(1), c(2), c(3), c(4), c(5), c(6), c(7), c(8)}), "subq\t$16, %rsp", "movq\t$8, %rax",
               "pushq\t%rax", "movq\t$7, %rax", "pushq\t%rax", "movq\t$1, %rdi");
  EXPECT_LINES(call_text({c(1), c(2), c(3), c(4), c(5), c(6), c(7), c(8)}), "call\tcallee", "addq\t$16, %rsp");
  // The ninth argument is loaded first, so it takes pool entry 0.
  std::vector<Operand> nine;
  for (int i = 1; i <= 9; ++i) nine.push_back(cf(i));
  EXPECT_LINES(call_text(nine, f64()), "subq\t$8, %rsp", "movsd\t.LCf_0(%rip), %xmm0", "subq\t$8, %rsp",
               "movsd\t%xmm0, (%rsp)", "movsd\t.LCf_1(%rip), %xmm0", "movsd\t.LCf_2(%rip), %xmm1");
  // %rax carries the number of vector registers used, which a variadic callee reads from %al. It
  // is 8 for nine doubles, since the ninth travels on the stack.
  EXPECT_LINES(call_text(nine, f64()), "movsd\t.LCf_8(%rip), %xmm7", "movq\t$8, %rax", "call\tcallee",
               "addq\t$16, %rsp", "movsd\t%xmm0, -8(%rbp)");
  EXPECT_LINES(call_text({}), "xorq\t%rax, %rax", "call\tcallee", "movq\t%rax, -8(%rbp)");
  // The null constant is passed as integer 0 in %rdi. The double after it still takes %xmm0,
  // because the classes count separately.
  EXPECT_LINES(call_text({Operand(Constant(Constant::Null{})), cf(0.5)}), "movq\t$0, %rdi",
               "movsd\t.LCf_0(%rip), %xmm0", "movq\t$1, %rax", "call\tcallee");
}

TEST(X86Select, FloatArgumentsAndResultsInSinglePrecision) {
  // F32 arguments narrow in their own register, or in %xmm0 before their
  // stack word; F64 and constant arguments stay doubles; an F32 result widens
  // after the call, and an F32 return narrows before the epilogue.
  Fn f("f", {}, f32());
  Operand d = f.call(f64(), "z", {});                       // -8
  Operand x = f.conv<K::Trunc>(f32(), d);                   // -16
  std::vector<Operand> args{x, d, cf(0.5)};
  // Six more doubles fill positions four to nine. Eight arguments fit in registers, so the ninth,
  // a double, goes on the stack along with the tenth, a float.
  for (int i = 0; i < 6; ++i) args.push_back(d);
  args.push_back(x);                                        // the tenth: on the stack
  Operand r = f.call(f32(), "callee", args);                // -24
  f.ret(r);
  std::string t = gen(f);
  // The tenth argument is placed before the ninth. Both are handled before the register arguments,
  // since they use %xmm0 as scratch and would overwrite the first argument there.
  EXPECT_LINES(t, "movsd\t-16(%rbp), %xmm0", "subq\t$8, %rsp", "cvtsd2ss\t%xmm0, %xmm0", "movss\t%xmm0, (%rsp)",
               "movsd\t-8(%rbp), %xmm0", "subq\t$8, %rsp", "movsd\t%xmm0, (%rsp)", "movsd\t-16(%rbp), %xmm0",
               "cvtsd2ss\t%xmm0, %xmm0", "movsd\t-8(%rbp), %xmm1", "movsd\t.LCf_0(%rip), %xmm2",
               "movsd\t-8(%rbp), %xmm3");
  EXPECT_LINES(t, "movq\t$8, %rax", "call\tcallee", "addq\t$16, %rsp", "cvtss2sd\t%xmm0, %xmm0",
               "movsd\t%xmm0, -24(%rbp)", "movsd\t-24(%rbp), %xmm0", "cvtsd2ss\t%xmm0, %xmm0", "movq\t%rbp, %rsp");
  // Positions two and three hold an F64 value and a constant, so no narrowing may appear in their
  // registers.
  EXPECT_EQ(t.find("cvtsd2ss\t%xmm1"), std::string::npos) << t;
  EXPECT_EQ(t.find("cvtsd2ss\t%xmm2"), std::string::npos) << t;

  // A 64-bit integer becomes a float in one rounding; a small constant or a
  // narrow value is exact as a double on the way.
  Fn g("g");
  Operand big = g.call(i64(), "y", {});                     // -8
  // Going through a double could round twice. For 2^60 + 2^36 + 1 the double drops the 1, leaving
  // a tie that rounds to 2^60, while the direct conversion gives the nearer 2^60 + 2^37.
  g.conv<K::SIToFP>(f32(), big);                            // -16
  g.conv<K::SIToFP>(f32(), c(int64_t{1} << 60));            // -24
  // 2^53 is exact as a double, so the route through cvtsi2sdq rounds just once, in cvtsd2ss.
  g.conv<K::SIToFP>(f32(), c(int64_t{1} << 53));            // -32
  g.conv<K::SIToFP>(f32(), g.call(i32(), "w", {}));         // -40, -48
  std::string gt = gen(g);
  EXPECT_LINES(gt, "movq\t-8(%rbp), %rax", "cvtsi2ssq\t%rax, %xmm0", "cvtss2sd\t%xmm0, %xmm0",
               "movsd\t%xmm0, -16(%rbp)", "movq\t$1152921504606846976, %rax", "cvtsi2ssq\t%rax, %xmm0");
  EXPECT_LINES(gt, "movq\t$9007199254740992, %rax", "cvtsi2sdq\t%rax, %xmm0", "cvtsd2ss\t%xmm0, %xmm0");
  EXPECT_LINES(gt, "movslq\t%eax, %rax", "cvtsi2sdq\t%rax, %xmm0", "cvtsd2ss\t%xmm0, %xmm0");
}

TEST(X86Select, AddressesAndConversions) {
  Fn f("f");
  Operand s = f.str(3);                                    // -8
  // The string's address is formed again with leaq where it is read, so the load does not go
  // through slot -8.
  f.load(i8(), s);                                         // -16
  f.gaddr("counter");                                      // -24
  Operand v = f.call(i8(), "x", {});                       // -32
  f.conv<K::SExt>(i32(), v);                               // -40
  f.conv<K::SExt>(i64(), c(7));                            // -48
  // This constant does not fit in 32 bits, and a movslq as for the 7 above would cut it to
  // 705032704.
  f.conv<K::SExt>(i64(), c(5000000000));                   // -56
  f.conv<K::ZExt>(i64(), v);                               // -64
  Operand w = f.call(i32(), "y", {});                      // -72
  f.conv<K::SIToFP>(f64(), w);                             // -80
  f.conv<K::SIToFP>(f64(), v);                             // -88
  // An F32 result is rounded to single precision and then widened back, because its slot holds a
  // double.
  Operand d = f.conv<K::SIToFP>(f32(), c(3));              // -96
  f.conv<K::FPToSI>(i32(), d);                             // -104
  // The inner call takes slot -112 and the conversion -120. The round trip through cvtsd2ss and
  // cvtss2sd is what drops the extra precision.
  f.conv<K::Trunc>(f32(), f.call(f64(), "z", {}));         // -112, -120
  f.conv<K::ZExt>(i64(), w);                               // -128
  std::string t = gen(f);
  EXPECT_LINES(t, "leaq\t.LC3(%rip), %rax", "movq\t%rax, -8(%rbp)", "leaq\t.LC3(%rip), %rcx", "movzbl\t(%rcx), %eax",
               "movq\t%rax, -16(%rbp)", "leaq\tcounter(%rip), %rax", "movq\t%rax, -24(%rbp)");
  EXPECT_LINES(t, "movq\t-32(%rbp), %rax", "movsbq\t%al, %rax", "movq\t%rax, -40(%rbp)", "movq\t$7, %rax",
               "movslq\t%eax, %rax", "movq\t%rax, -48(%rbp)", "movq\t$5000000000, %rax", "movq\t%rax, -56(%rbp)",
               "movq\t-32(%rbp), %rax", "movzbl\t%al, %eax", "movq\t%rax, -64(%rbp)");
  EXPECT_LINES(t, "movq\t-72(%rbp), %rax", "movslq\t%eax, %rax", "cvtsi2sdq\t%rax, %xmm0", "movsd\t%xmm0, -80(%rbp)",
               "movq\t-32(%rbp), %rax", "movsbq\t%al, %rax", "cvtsi2sdq\t%rax, %xmm0", "movsd\t%xmm0, -88(%rbp)",
               "movq\t$3, %rax", "cvtsi2sdq\t%rax, %xmm0", "cvtsd2ss\t%xmm0, %xmm0", "cvtss2sd\t%xmm0, %xmm0", "movsd\t%xmm0, -96(%rbp)",
               "movsd\t-96(%rbp), %xmm0", "cvttsd2siq\t%xmm0, %rax", "movq\t%rax, -104(%rbp)");
  // movl %eax, %eax looks idle, but a 32-bit write clears the upper half of %rax, and that is the
  // zero extension.
  EXPECT_LINES(t, "movsd\t-112(%rbp), %xmm0", "cvtsd2ss\t%xmm0, %xmm0", "cvtss2sd\t%xmm0, %xmm0",
               "movsd\t%xmm0, -120(%rbp)", "movq\t-72(%rbp), %rax", "movl\t%eax, %eax", "movq\t%rax, -128(%rbp)");

  // Byte offsets added unscaled; integer-to-integer casts other than the
  // extensions copy the whole slot.
  Fn g("g");
  Operand a = g.alloca_(IrType::array(i32(), 4));          // -16
  // The indices are byte offsets: 4 + 8 = 12 bytes past the array's start, with no scaling by the
  // 4-byte element size.
  g.emit(K::GetElementPtr{a, {c(4), c(8)}});               // -24
  g.conv<K::SExt>(i32(), c(-3));                           // -32
  // The operand is an alloca, so the integer is the address itself, formed by leaq. The two casts
  // after it copy that number from slot -40.
  Operand q = g.conv<K::PtrToInt>(i64(), a);               // -40
  g.conv<K::IntToPtr>(ptr(i8()), q);                       // -48
  g.conv<K::Bitcast>(ptr(i32()), q);                       // -56
  EXPECT_LINES(gen(g), "leaq\t-16(%rbp), %rax", "movq\t$4, %rcx", "addq\t%rcx, %rax", "movq\t$8, %rcx",
               "addq\t%rcx, %rax", "movq\t%rax, -24(%rbp)", "movq\t$-3, %rax", "movq\t%rax, -32(%rbp)",
               "leaq\t-16(%rbp), %rax", "movq\t%rax, -40(%rbp)", "movq\t-40(%rbp), %rax", "movq\t%rax, -48(%rbp)",
               "movq\t-40(%rbp), %rax", "movq\t%rax, -56(%rbp)");
}
