"""The instruction forms of the encoder tables, per ISA, as gen_encoder_tables.py
assembles them with GNU as: (text, offset, length) - the text assembled on its
own, and `length` bytes of its .text from `offset` kept (None: up to the end).
"""

# x86-64: one line each; branch targets are an undefined name, so GNU as
# keeps the 32-bit form with a relocation, as vorn always does.
X86_MEM = ["(%rcx)", "(%rsp)", "(%rbp)", "-8(%rbp)", "127(%rax)", "128(%rax)", "-129(%rsp)",
           "(%r12)", "(%r13)", "8(%r13)", "-300(%r15)", "(%rax,%rbx,8)", "(%rax,%rbx)",
           "(%rax,%r9,2)", "(%rbp,%rax,4)", "(%r12,%r12,4)", "16(%r8,%r11,8)", "16(%rip)", "sym(%rip)"]
X86_ALU = ["add", "or", "and", "sub", "xor", "cmp"]
X86_SET = ["sete", "setz", "setne", "setnz", "setl", "setnge", "setle", "setng", "setg", "setnle",
           "setge", "setnl", "setb", "setc", "setnae", "setbe", "setna", "seta", "setnbe", "setae",
           "setnb", "setnc", "setp", "setnp"]
X86_JCC = ["je", "jz", "jne", "jnz", "jl", "jnge", "jle", "jng", "jg", "jnle", "jge", "jnl",
           "jb", "jnae", "ja", "jnbe", "jp", "jnp"]


def x86_64():
    out = []
    add = lambda text: out.append((text, 0, None))
    for r in ["%rax", "%rbp", "%rdi", "%r8", "%r12", "%r15"]:
        add(f"pushq {r}")
        add(f"popq {r}")
    # mov register-register, with every REX case
    for a, b in [("%rsp", "%rbp"), ("%rax", "%rbx"), ("%r8", "%rax"), ("%rax", "%r15"), ("%r9", "%r10")]:
        add(f"movq {a}, {b}")
    for a, b in [("%eax", "%r10d"), ("%r10d", "%eax"), ("%ecx", "%edx"), ("%r15d", "%r8d")]:
        add(f"movl {a}, {b}")
    for a, b in [("%ax", "%cx"), ("%r9w", "%ax"), ("%si", "%di")]:
        add(f"movw {a}, {b}")
    for a, b in [("%al", "%cl"), ("%sil", "%al"), ("%al", "%dil"), ("%spl", "%bpl"), ("%r9b", "%al"),
                 ("%al", "%r15b"), ("%sil", "%r8b")]:
        add(f"movb {a}, {b}")
    # every memory operand form, as load and store
    for m in X86_MEM:
        add(f"movq {m}, %rax")
        add(f"movq %r9, {m}")
    for m in ["(%rcx)", "-4(%rbp)", "x(%rip)", "(%r8)"]:
        add(f"movl {m}, %eax")
        add(f"movl %eax, {m}")
        add(f"movl %r11d, {m}")
        add(f"movw {m}, %ax")
        add(f"movw %ax, {m}")
        add(f"movb {m}, %al")
        add(f"movb %al, {m}")
        add(f"movb %sil, {m}")
        add(f"movb {m}, %dil")
        add(f"movb %r10b, {m}")
    # mov immediates
    for v in ["0", "1", "-1", "2147483647", "-2147483648", "4294967296", "-2147483649",
              "9223372036854775807", "0x123456789"]:
        add(f"movq ${v}, %rax")
        add(f"movq ${v}, %r11")
    for v in ["0", "-1", "305419896"]:
        add(f"movl ${v}, %eax")
        add(f"movl ${v}, %r10d")
    for v in ["-1", "4660"]:
        add(f"movw ${v}, %ax")
        add(f"movw ${v}, %r9w")
    for r in ["%al", "%cl", "%sil", "%dil", "%spl", "%bpl", "%r9b"]:
        add(f"movb $1, {r}")
    add("movb $-1, %al")
    for m in ["-8(%rbp)", "(%rcx)", "x(%rip)", "(%r12)"]:
        add(f"movq $5, {m}")
        add(f"movq $-100000, {m}")
        add(f"movl $5, {m}")
        add(f"movw $5, {m}")
        add(f"movb $5, {m}")
    # extensions
    for mn, srcs, dsts in [
        ("movzbl", ["%al", "%sil", "%r9b"], ["%eax", "%r10d"]),
        ("movzwl", ["%ax", "%r9w"], ["%eax", "%r10d"]),
        ("movzbq", ["%al", "%dil", "%r9b"], ["%rax", "%r10"]),
        ("movzwq", ["%ax"], ["%rax", "%r10"]),
        ("movsbl", ["%al", "%sil"], ["%eax", "%r10d"]),
        ("movswl", ["%ax"], ["%eax", "%r10d"]),
        ("movsbq", ["%al", "%bpl", "%r11b"], ["%rax", "%r10"]),
        ("movswq", ["%ax", "%r8w"], ["%rax", "%r10"]),
        ("movslq", ["%eax", "%r10d"], ["%rax", "%r11"]),
    ]:
        for s in srcs:
            for d in dsts:
                add(f"{mn} {s}, {d}")
        for m in ["(%rcx)", "-1(%rbp)", "x(%rip)"]:
            add(f"{mn} {m}, {dsts[0]}")
    # ALU
    for op in X86_ALU:
        for sfx, rs in [("l", ["%ecx", "%eax", "%r10d", "%r8d"]), ("q", ["%rcx", "%rax", "%r10", "%r8"])]:
            mn = op + sfx
            c, a, r10, r8 = rs
            add(f"{mn} {c}, {a}")
            add(f"{mn} {c}, {r10}")
            add(f"{mn} {r8}, {a}")
            add(f"{mn} (%rcx), {a}")
            add(f"{mn} -8(%rbp), {r10}")
            add(f"{mn} {c}, (%rcx)")
            add(f"{mn} {r8}, x(%rip)")
            add(f"{mn} x(%rip), {a}")
            for v in ["0", "1", "-1", "127", "-128", "128", "-129", "1000", "2147483647", "-2147483648"]:
                add(f"{mn} ${v}, {a}")
                add(f"{mn} ${v}, {c}")
                add(f"{mn} ${v}, {r10}")
            for m in ["(%rcx)", "x(%rip)", "-16(%rbp)"]:
                add(f"{mn} $1, {m}")
                add(f"{mn} $1000, {m}")
    # test
    for a, b in [("%rax", "%rax"), ("%rcx", "%rdx"), ("%r8", "%r9")]:
        add(f"testq {a}, {b}")
    for a, b in [("%eax", "%eax"), ("%r10d", "%ecx")]:
        add(f"testl {a}, {b}")
    for a, b in [("%al", "%al"), ("%sil", "%sil"), ("%r9b", "%cl")]:
        add(f"testb {a}, {b}")
    for mn, r in [("testq", "%rcx"), ("testq", "%r10"), ("testl", "%ecx"), ("testl", "%r9d"),
                  ("testb", "%cl"), ("testb", "%dil"), ("testb", "%r8b")]:
        add(f"{mn} $1, {r}")
        add(f"{mn} $-1, {r}")
    # multiply, negate, divide
    for a, b in [("%ecx", "%eax"), ("%r10d", "%r11d")]:
        add(f"imull {a}, {b}")
    for a, b in [("%rcx", "%rax"), ("%r8", "%r11"), ("%rax", "%r9")]:
        add(f"imulq {a}, {b}")
    for mn in ["neg", "idiv", "div"]:
        add(f"{mn}l %ecx")
        add(f"{mn}l %r10d")
        add(f"{mn}q %rcx")
        add(f"{mn}q %r11")
    # shifts
    for op in ["shl", "shr", "sar"]:
        for sfx, rs in [("l", ["%eax", "%edx", "%r10d"]), ("q", ["%rax", "%rdx", "%r10"])]:
            for r in rs:
                for c in ["%cl", "$1", "$3", "$63"]:
                    add(f"{op}{sfx} {c}, {r}")
    # setcc
    for s in X86_SET:
        add(f"{s} %al")
    for r in ["%cl", "%sil", "%dil", "%spl", "%bpl", "%r8b", "%r15b"]:
        add(f"sete {r}")
        add(f"setne {r}")
    # lea
    for m in ["-16(%rbp)", "(%rax,%rbx,8)", "8(%rsp)", ".LC0(%rip)", ".LCf_3(%rip)", "main(%rip)", "(%r13)"]:
        add(f"leaq {m}, %rax")
        add(f"leaq {m}, %r9")
    # branches and calls to an undefined name
    add("jmp ext")
    add("call ext")
    add("call printf")
    for j in X86_JCC:
        add(f"{j} ext")
    for mn in ["cltd", "cdq", "cqto", "cqo", "ret", "ud2", "nop"]:
        add(mn)
    # SSE
    for mn in ["movsd", "movss"]:
        for a, b in [("%xmm1", "%xmm0"), ("%xmm8", "%xmm1"), ("%xmm0", "%xmm15"), ("%xmm9", "%xmm12")]:
            add(f"{mn} {a}, {b}")
        for m in [".LCf_0(%rip)", "(%rcx)", "-8(%rbp)", "(%rsp)", "(%r12)", "16(%rax,%r10,8)"]:
            add(f"{mn} {m}, %xmm0")
            add(f"{mn} {m}, %xmm9")
            add(f"{mn} %xmm0, {m}")
            add(f"{mn} %xmm10, {m}")
    for mn in ["addsd", "subsd", "mulsd", "divsd", "ucomisd", "xorpd"]:
        for a, b in [("%xmm1", "%xmm0"), ("%xmm8", "%xmm1"), ("%xmm0", "%xmm15"), ("%xmm9", "%xmm12")]:
            add(f"{mn} {a}, {b}")
    for a, b in [("%rax", "%xmm0"), ("%r10", "%xmm0"), ("%rcx", "%xmm9"), ("%r15", "%xmm15")]:
        add(f"cvtsi2sdq {a}, {b}")
        add(f"cvtsi2ssq {a}, {b}")
    for a, b in [("%xmm0", "%rax"), ("%xmm9", "%rax"), ("%xmm1", "%r11"), ("%xmm15", "%r15")]:
        add(f"cvttsd2siq {a}, {b}")
    for mn in ["cvtss2sd", "cvtsd2ss"]:
        for a, b in [("%xmm0", "%xmm0"), ("%xmm1", "%xmm0"), ("%xmm9", "%xmm1"), ("%xmm2", "%xmm14")]:
            add(f"{mn} {a}, {b}")
        for m in ["(%rcx)", ".LCf_1(%rip)", "-4(%rbp)"]:
            add(f"{mn} {m}, %xmm0")
            add(f"{mn} {m}, %xmm11")
    return out


# AArch64: one word each; branch and address targets are the undefined
# symbol `sym`, so each gets a relocation, as vorn gives them.
A64_CONDS = ["eq", "ne", "hs", "cs", "lo", "cc", "mi", "pl", "vs", "vc", "hi", "ls", "ge", "lt", "gt", "le"]


def aarch64():
    out = []
    add = lambda text: out.append((text, 0, None))
    # add and subtract: immediates (with lsl #12), sp, :lo12:, registers,
    # shifted and extended registers
    for m in ["add", "sub", "adds", "subs"]:
        for imm in ["#0", "#1", "#16", "#4095"]:
            add(f"{m} x9, x10, {imm}")
            add(f"{m} w9, w10, {imm}")
        add(f"{m} x9, x10, #1, lsl #12")
        add(f"{m} x9, x10, #4095, lsl #12")
        add(f"{m} x9, x10, #7, lsl #0")
        add(f"{m} x9, sp, #32")
        if m == "add":
            add(f"{m} x9, x9, :lo12:sym")
        for a, b, c in [("x9", "x9", "x10"), ("x0", "x30", "xzr"), ("w9", "w9", "w10"), ("w0", "wzr", "w30")]:
            add(f"{m} {a}, {b}, {c}")
        add(f"{m} x9, x10, x11, lsl #3")
        add(f"{m} x9, x10, x11, lsr #63")
        add(f"{m} w9, w10, w11, asr #31")
        add(f"{m} x9, x10, w11, uxtw")
        add(f"{m} x9, x10, w11, sxtw #2")
        add(f"{m} x9, x10, w11, uxtb")
        add(f"{m} x9, x10, x11, sxtx #4")
        add(f"{m} w9, w10, w11, uxth #1")
        add(f"{m} x9, sp, x11")
    for m in ["add", "sub"]:
        add(f"{m} sp, sp, #16")
        add(f"{m} sp, sp, #4095")
        add(f"{m} sp, x9, #8")
        add(f"{m} sp, sp, x11")
        add(f"{m} x29, sp, x11")
        add(f"{m} sp, sp, x11, lsl #3")
    for m in ["cmp", "cmn"]:
        for a, b in [("x9", "x10"), ("w9", "w10"), ("x9", "#0"), ("w9", "#4095"), ("x0", "#1, lsl #12"),
                     ("sp", "x9"), ("sp", "#16"), ("x9", "x10, lsl #2"), ("x9", "w10, sxtw"), ("xzr", "x1")]:
            add(f"{m} {a}, {b}")
    for m in ["neg", "negs"]:
        add(f"{m} x9, x10")
        add(f"{m} w9, w10")
        add(f"{m} x9, x10, lsl #4")
    # logical, register forms with every shift
    for m in ["and", "orr", "eor", "ands", "bic", "orn", "eon", "bics"]:
        add(f"{m} x9, x9, x10")
        add(f"{m} w9, w9, w10")
        add(f"{m} x0, xzr, x30")
        for s in ["lsl #1", "lsr #63", "asr #2", "ror #7"]:
            add(f"{m} x9, x10, x11, {s}")
        add(f"{m} w9, w10, w11, ror #31")
    for m in ["and", "orr", "eor", "ands"]:
        for imm in ["#0xff", "#0x5555555555555555", "#0xfffffffffffffffe", "#1", "#0x8000000000000000",
                    "#0x00ff00ff00ff00ff", "#0x7ffffffffffffffe"]:
            add(f"{m} x9, x10, {imm}")
        for imm in ["#0xff", "#0x55555555", "#0xfffffffe", "#1", "#0x80000000", "#0x0f0f0f0f"]:
            add(f"{m} w9, w10, {imm}")
    add("and sp, x9, #0xff")
    add("orr sp, xzr, #0x10")
    add("tst x9, #1")
    add("tst w9, #0xff")
    add("tst x9, x10")
    add("tst w9, w10, lsl #3")
    add("mvn x9, x10")
    add("mvn w9, w10")
    add("mvn x9, x10, asr #3")
    # multiply, divide, shifts
    for r in [("x9", "x10", "x11", "x12"), ("w9", "w10", "w11", "w12"), ("x0", "x30", "xzr", "x17")]:
        d, n, m, a = r
        for mn in ["mul", "mneg", "sdiv", "udiv", "lsl", "lsr", "asr", "ror"]:
            add(f"{mn} {d}, {n}, {m}")
        add(f"madd {d}, {n}, {m}, {a}")
        add(f"msub {d}, {n}, {m}, {a}")
    add("msub x9, x11, x10, x9")
    add("msub w9, w11, w10, w9")
    for mn in ["smulh", "umulh"]:
        add(f"{mn} x9, x10, x11")
    for mn in ["smull", "umull"]:
        add(f"{mn} x9, w10, w11")
    for mn in ["lsl", "lsr", "asr", "ror"]:
        for amt in ["#0", "#1", "#3", "#31"]:
            add(f"{mn} w9, w10, {amt}")
        for amt in ["#0", "#1", "#32", "#63"]:
            add(f"{mn} x9, x10, {amt}")
    # conditional select and set, every condition
    for c in A64_CONDS:
        add(f"cset x9, {c}")
        add(f"cset w9, {c}")
        add(f"csetm x9, {c}")
        add(f"csel x9, x10, x11, {c}")
    for mn in ["csinc", "csinv", "csneg"]:
        add(f"{mn} x9, x10, x11, lt")
        add(f"{mn} w9, w10, wzr, ge")
    # extensions
    for mn in ["sxtb", "sxth", "sxtw"]:
        add(f"{mn} x9, w9")
        add(f"{mn} x0, w30")
    for mn in ["sxtb", "sxth", "uxtb", "uxth"]:
        add(f"{mn} w9, w9")
        add(f"{mn} w0, w30")
    # moves
    for a, b in [("x29", "sp"), ("sp", "x29"), ("x0", "x9"), ("w9", "w9"), ("x9", "xzr"), ("w0", "wzr"),
                 ("sp", "sp"), ("x11", "sp"), ("x30", "x0")]:
        add(f"mov {a}, {b}")
    for v in ["#0", "#1", "#4096", "#65535", "#65536", "#-1", "#-2", "#-65536", "#0xffff0000",
              "#0xffff00000000", "#0xffff000000000000", "#0x5555555555555555", "#0xff00ff00ff00ff00",
              "#0xfffffffffffeffff", "#0x0000ffffffffffff", "#-9223372036854775808", "#0x7fffffffffffffff",
              "#0x100000000"]:
        add(f"mov x9, {v}")
    for v in ["#0", "#1", "#65535", "#65536", "#-1", "#-2", "#0xffff0000", "#0xfffeffff", "#0x55555555",
              "#0x7fffffff", "#-2147483648"]:
        add(f"mov w9, {v}")
    for mn in ["movz", "movn", "movk"]:
        add(f"{mn} x9, #0x1234")
        add(f"{mn} x9, #0xffff, lsl #16")
        add(f"{mn} x9, #1, lsl #32")
        add(f"{mn} x9, #7, lsl #48")
        add(f"{mn} w9, #0xbeef, lsl #16")
        add(f"{mn} w9, #0")
    add("adrp x9, sym")
    add("adrp x0, sym")
    add("adrp x30, sym+16")
    add("add x9, x9, :lo12:sym+16")
    # loads and stores: every width at scaled, unscaled and boundary offsets
    for rt, size in [("x9", 8), ("w9", 4), ("d16", 8), ("s16", 4), ("x30", 8), ("d0", 8)]:
        for mn in ["ldr", "str"]:
            for off in [0, size, 8 * size, 4095 * size, -1, -8, -256, 255, 1, 6, 4096 * size - 1]:
                if off > 255 and (off % size or off // size > 4095):
                    continue
                add(f"{mn} {rt}, [sp, #{off}]")
            add(f"{mn} {rt}, [x9]")
            add(f"{mn} {rt}, [x10]")
            add(f"{mn} {rt}, [x29, #-8]")
            add(f"{mn} {rt}, [x29, #16]")
            add(f"{mn} {rt}, [x9, x10]")
            add(f"{mn} {rt}, [x9, x10, lsl #{3 if size == 8 else 2}]")
            add(f"{mn} {rt}, [x9, w10, sxtw]")
            add(f"{mn} {rt}, [x9, w10, uxtw #{3 if size == 8 else 2}]")
            add(f"{mn} {rt}, [x9, x10, sxtx]")
    for mn, size in [("ldrb", 1), ("strb", 1), ("ldrh", 2), ("strh", 2), ("ldrsb", 1), ("ldrsh", 2)]:
        for rt in ["w9", "x9"] if mn.startswith("ldrs") else ["w9", "w0"]:
            for off in [0, size, 4095 * size, -1, -256, 255, 3 if size == 2 else 4095]:
                add(f"{mn} {rt}, [sp, #{off}]")
            add(f"{mn} {rt}, [x10]")
            add(f"{mn} {rt}, [x29, #-8]")
            add(f"{mn} {rt}, [x9, x10]")
            add(f"{mn} {rt}, [x9, w10, uxtw]")
            add(f"{mn} {rt}, [x9, x10, lsl #{0 if size == 1 else 1}]")
    for off in [0, 4, 16380, -4, -256, 255, 2]:
        add(f"ldrsw x9, [sp, #{off}]")
    add("ldrsw x9, [x10]")
    add("ldrsw x9, [x9, x10, lsl #2]")
    for mn in ["ldur", "stur"]:
        for rt in ["x9", "w9", "d16", "s16"]:
            add(f"{mn} {rt}, [x29, #-8]")
            add(f"{mn} {rt}, [sp, #16]")
    for mn in ["ldurb", "sturb", "ldurh", "sturh", "ldursb", "ldursh"]:
        add(f"{mn} w9, [x10, #-3]")
    add("ldursb x9, [x10, #5]")
    add("ldursw x9, [x10, #-4]")
    for mn in ["ldp", "stp"]:
        add(f"{mn} x29, x30, [sp, #16]")
        add(f"{mn} x29, x30, [sp]")
        add(f"{mn} x0, x1, [x9, #-512]")
        add(f"{mn} x0, x1, [x9, #504]")
        add(f"{mn} w0, w1, [x9, #-256]")
        add(f"{mn} w0, w1, [x9, #252]")
        add(f"{mn} d8, d9, [sp, #32]")
        add(f"{mn} s0, s1, [sp, #-4]")
    # floating point
    for mn in ["fadd", "fsub", "fmul", "fdiv", "fmax", "fmin"]:
        add(f"{mn} d16, d16, d17")
        add(f"{mn} s16, s16, s17")
        add(f"{mn} d0, d31, d7")
    for mn in ["fneg", "fabs", "fsqrt", "fmov"]:
        add(f"{mn} d16, d17")
        add(f"{mn} s0, s31")
    for a, b in [("d0", "x9"), ("x9", "d0"), ("s0", "w9"), ("w9", "s0"), ("d16", "xzr")]:
        add(f"fmov {a}, {b}")
    for a, b in [("d16", "s16"), ("s16", "d16"), ("d0", "s31"), ("s31", "d0")]:
        add(f"fcvt {a}, {b}")
    for mn in ["fcmp", "fcmpe"]:
        add(f"{mn} d16, d17")
        add(f"{mn} s16, s17")
        add(f"{mn} d0, #0.0")
    for mn in ["scvtf", "ucvtf"]:
        for a, b in [("d16", "x9"), ("d16", "w9"), ("s16", "x9"), ("s16", "w9"), ("d0", "x9"), ("d7", "xzr")]:
            add(f"{mn} {a}, {b}")
    for mn in ["fcvtzs", "fcvtzu"]:
        for a, b in [("x9", "d16"), ("w9", "d16"), ("x9", "s16"), ("w9", "s16"), ("x0", "d0")]:
            add(f"{mn} {a}, {b}")
    # branches to an undefined symbol, returns, traps
    add("b sym")
    add("bl sym")
    add("bl printf")
    for c in A64_CONDS:
        add(f"b.{c} sym")
    for mn in ["cbz", "cbnz"]:
        add(f"{mn} x9, sym")
        add(f"{mn} w0, sym")
    add("tbz x9, #63, sym")
    add("tbnz w9, #3, sym")
    add("ret")
    add("ret x1")
    add("br x9")
    add("blr x17")
    add("udf #0")
    add("udf #65535")
    return out


# RISC-V 64 (".option norvc"): small texts, of which `n` words at `off` are
# kept. "li" is checked by value elsewhere (its sequence is this
# assembler's choice). Conditional branches to undefined names are left out:
# GNU as turns them into an inverted branch over a "jal", where this
# assembler writes one branch with an R_RISCV_BRANCH relocation.
RV_REGS3 = [("a0", "a1", "a2"), ("zero", "x31", "sp"), ("t6", "zero", "s11"), ("fp", "ra", "tp")]
RV_FREGS3 = [("ft0", "ft1", "ft2"), ("f31", "f0", "fa7"), ("fs11", "ft11", "f8")]
RV_IMM12 = ["-2048", "2047", "0", "-1", "1", "0x7ff", "0xff", "-24"]
RV_OFFS = ["-2048", "2047", "0", "-24", "16"]


def riscv64():
    out = []
    add = lambda text, off=0, n=1: out.append((text, off, 4 * n))
    for m in ["add", "sub", "sll", "slt", "sltu", "xor", "srl", "sra", "or", "and", "addw", "subw", "sllw",
              "srlw", "sraw", "mul", "mulh", "mulhsu", "mulhu", "div", "divu", "rem", "remu", "mulw", "divw",
              "divuw", "remw", "remuw"]:
        for a, b, c in RV_REGS3:
            add(f"{m} {a}, {b}, {c}")
    for m in ["addi", "slti", "sltiu", "xori", "ori", "andi", "addiw"]:
        for v in RV_IMM12:
            add(f"{m} t0, s1, {v}")
        add(f"{m} x31, zero, 5")
    for m in ["slli", "srli", "srai"]:
        for v in ["0", "1", "31", "32", "48", "63"]:
            add(f"{m} t0, a5, {v}")
    for m in ["slliw", "srliw", "sraiw"]:
        for v in ["0", "1", "31"]:
            add(f"{m} t0, a5, {v}")
    for m in ["lb", "lh", "lw", "ld", "lbu", "lhu", "lwu", "sb", "sh", "sw", "sd"]:
        for o in RV_OFFS:
            add(f"{m} t0, {o}(s0)")
        add(f"{m} x31, (sp)")
        add(f"{m} ra, 8 (t6)")
    for m in ["flw", "fld", "fsw", "fsd"]:
        for o in RV_OFFS:
            add(f"{m} ft0, {o}(s0)")
        add(f"{m} f31, (t6)")
    for m in ["beq", "bne", "blt", "bge", "bltu", "bgeu", "bgt", "ble", "bgtu", "bleu"]:
        add(f".Lt:\n{m} t0, t1, .Lt", 0)
        add(f"{m} t0, t1, .Lt\n.zero 4090\n.Lt:\nnop")
        add(f".Lt:\n.zero 4096\n{m} s1, a7, .Lt", 4096)
        add(f"{m} t0, t1, .Lt\nnop\n.Lt:")
        add(f"nop\n.Lt:\nnop\n{m} t0, t1, .Lt", 8)
    for m in ["beqz", "bnez", "bltz", "bgez", "bgtz", "blez"]:
        add(f"{m} a0, .Lt\n.zero 4090\n.Lt:\nnop")
        add(f".Lt:\n.zero 4096\n{m} a0, .Lt", 4096)
        add(f"nop\nnop\n.Lt:\nnop\nnop\n{m} t0, .Lt", 16)
    add("jal ra, ext")
    add("jal ext")
    add("jal t0, ext")
    add("j ext")
    add("jal ra, .Lt\n.zero 1048570\n.Lt:\nnop")
    add(".Lt:\n.zero 1048576\njal ra, .Lt", 1048576)
    add(".Lt:\n.zero 1048576\nj .Lt", 1048576)
    add("j .Lt\nnop\nnop\n.Lt:")
    add("nop\n.Lt:\njal ra, .Lt", 4)
    for form in ["jalr t0", "jalr ra, t0, 0", "jalr t0, a0, 4", "jalr zero, ra, -2048", "jalr t0, 2047(a0)",
                 "jalr a1, 0(t6)", "jalr a1, t6", "jr t0", "jr 8(a0)", "jalr 16(s0)"]:
        add(form)
    for m in ["lui", "auipc"]:
        for v in ["0", "1", "0x12345", "0xfffff", "1048575", "524288"]:
            add(f"{m} a0, {v}")
    for suf in ["d", "s"]:
        for m in ["fadd", "fsub", "fmul", "fdiv"]:
            for a, b, c in RV_FREGS3:
                add(f"{m}.{suf} {a}, {b}, {c}")
            for rm in ["rne", "rtz", "rdn", "rup", "rmm", "dyn"]:
                add(f"{m}.{suf} ft0, ft1, ft2, {rm}")
        for m in ["fsgnj", "fsgnjn", "fsgnjx", "fmin", "fmax"]:
            for a, b, c in RV_FREGS3:
                add(f"{m}.{suf} {a}, {b}, {c}")
        for m in ["feq", "flt", "fle"]:
            add(f"{m}.{suf} t0, ft0, ft1")
            add(f"{m}.{suf} x31, f31, f8")
        for m in ["fmv", "fneg", "fabs"]:
            add(f"{m}.{suf} ft0, fa1")
            add(f"{m}.{suf} f31, f7")
        add(f"fsqrt.{suf} ft0, fa1")
        add(f"fsqrt.{suf} ft0, fa1, rtz")
        for m in ["fmadd", "fmsub", "fnmsub", "fnmadd"]:
            add(f"{m}.{suf} ft0, ft1, ft2, ft3")
            add(f"{m}.{suf} f31, f0, f8, f31, rtz")
        for i in ["w", "wu", "l", "lu"]:
            for rm in ["rne", "rtz", "rdn", "rup", "rmm", "dyn"]:
                add(f"fcvt.{i}.{suf} t0, ft0, {rm}")
                # GNU as takes no rounding mode on the exact conversions.
                if suf == "s" or i in ("l", "lu"):
                    add(f"fcvt.{suf}.{i} ft0, t0, {rm}")
            add(f"fcvt.{i}.{suf} x31, f31")
            add(f"fcvt.{suf}.{i} f31, x31")
    for rm in ["rtz", "dyn"]:
        add(f"fcvt.s.d ft0, ft1, {rm}")
    add("fcvt.s.d ft0, ft1")
    add("fcvt.d.s fa0, f31")
    for m in ["fmv.x.d", "fclass.d", "fmv.x.w", "fclass.s"]:
        add(f"{m} t0, ft0")
        add(f"{m} x31, f31")
    for m in ["fmv.d.x", "fmv.w.x"]:
        add(f"{m} ft0, t0")
        add(f"{m} f31, x31")
    for m in ["mv", "sext.w", "seqz", "snez", "not", "neg", "negw", "sltz", "sgtz", "zext.b"]:
        add(f"{m} t0, a1")
        add(f"{m} x31, t6")
    for m in ["ret", "nop", "unimp", "ecall", "ebreak", "fence"]:
        add(m)
    add("call printf", 0, 2)
    add("call t0", 0, 2)
    add("call a0", 0, 2)
    add("call dyn", 0, 2)
    add("tail f", 0, 2)
    add("jump ext, t0", 0, 2)
    add(".Lj:\njump .Lj, t6", 0, 2)
    add("jump .Lj, a0\nnop\n.Lj:", 0, 2)
    add("f:\ncall f", 0, 2)
    add("la t0, .LC0", 0, 2)
    add("la t6, a0", 0, 2)
    add("la a0, rtz", 0, 2)
    add("lla a1, sym", 0, 2)
    add("la t0, x\nla t1, y", 0, 4)
    return out
