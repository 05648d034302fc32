#!/usr/bin/env python3
"""Writes encoder_table.inc: the bytes and relocation GNU `as` gives for each
instruction form the x86-64 assembler encodes.

usage: gen_encoder_table.py  (run from anywhere; needs `as`, `objcopy`, `readelf`)

Each line is assembled on its own. Branch targets are an undefined symbol, so
GNU as keeps the 32-bit form with a relocation, as vorn always does.
"""
import os
import re
import subprocess
import tempfile

MEM = ["(%rcx)", "(%rsp)", "(%rbp)", "-8(%rbp)", "127(%rax)", "128(%rax)", "-129(%rsp)",
       "(%r12)", "(%r13)", "8(%r13)", "-300(%r15)", "(%rax,%rbx,8)", "(%rax,%rbx)",
       "(%rax,%r9,2)", "(%rbp,%rax,4)", "(%r12,%r12,4)", "16(%r8,%r11,8)", "16(%rip)", "sym(%rip)"]
ALU = ["add", "or", "and", "sub", "xor", "cmp"]
SET = ["sete", "setz", "setne", "setnz", "setl", "setnge", "setle", "setng", "setg", "setnle",
       "setge", "setnl", "setb", "setc", "setnae", "setbe", "setna", "seta", "setnbe", "setae",
       "setnb", "setnc", "setp", "setnp"]
JCC = ["je", "jz", "jne", "jnz", "jl", "jnge", "jle", "jng", "jg", "jnle", "jge", "jnl",
       "jb", "jnae", "ja", "jnbe", "jp", "jnp"]


def lines():
    out = []
    add = out.append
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
    for m in MEM:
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
    for op in ALU:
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
    for s in SET:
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
    for j in JCC:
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


RELOC = re.compile(r"^([0-9a-f]+)\s+[0-9a-f]+\s+R_X86_64_(\w+)\s+[0-9a-f]+\s+(\S+)\s*([+-])\s*([0-9a-f]+)$")


def assemble(tmp, line):
    src = os.path.join(tmp, "t.s")
    obj = os.path.join(tmp, "t.o")
    binf = os.path.join(tmp, "t.bin")
    with open(src, "w") as f:
        f.write(line + "\n")
    subprocess.run(["as", "-o", obj, src], check=True)
    subprocess.run(["objcopy", "-O", "binary", "--only-section=.text", obj, binf], check=True)
    with open(binf, "rb") as f:
        code = f.read()
    rel = subprocess.run(["readelf", "-rW", obj], check=True, capture_output=True, text=True).stdout
    relocs = []
    for l in rel.splitlines():
        m = RELOC.match(l.strip())
        if m:
            kind = {"PC32": 0, "PLT32": 1}[m.group(2)]
            addend = int(m.group(5), 16) * (-1 if m.group(4) == "-" else 1)
            relocs.append((int(m.group(1), 16), m.group(3), addend, kind))
    assert len(relocs) <= 1, line
    return code, relocs


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    rows = []
    with tempfile.TemporaryDirectory() as tmp:
        for line in lines():
            code, relocs = assemble(tmp, line)
            hexs = " ".join(f"{b:02X}" for b in code)
            if relocs:
                off, sym, addend, kind = relocs[0]
                rows.append(f'{{"{line}", "{hexs}", true, {off}, "{sym}", {addend}, {kind}}},')
            else:
                rows.append(f'{{"{line}", "{hexs}", false, 0, "", 0, 0}},')
    with open(os.path.join(here, "encoder_table.inc"), "w") as f:
        f.write("// Generated by gen_encoder_table.py from GNU as output; do not edit.\n")
        f.write("// {line, bytes, has relocation, offset, symbol, addend, kind}\n")
        f.write("\n".join(rows) + "\n")
    print(f"{len(rows)} rows")


if __name__ == "__main__":
    main()
