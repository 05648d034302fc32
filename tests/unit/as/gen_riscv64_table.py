#!/usr/bin/env python3
"""Writes riscv64_table.inc: the words and relocations GNU as gives for each
RISC-V 64 instruction form the riscv64 assembler encodes.

usage: gen_riscv64_table.py  (needs riscv64-linux-gnu-as)

Each case is a small text assembled on its own with
`-march=rv64g -mabi=lp64d -mno-relax` and `.option norvc`; a row keeps the
words at the case's offset and every relocation of ".text". The immediate
field of a word that a BRANCH or JAL relocation patches is masked out: the
linker writes it, and GNU as leaves a placeholder there. Cases that branch to
a label of their own (".Lt") are linked at address 0 first, so that their
words carry the resolved offset, which this assembler writes itself. "li" is checked by
value elsewhere (its sequence is this assembler's choice).
Conditional branches to undefined names are left out: GNU as turns them into
an inverted branch over a "jal", where this assembler writes one branch with
an R_RISCV_BRANCH relocation.
"""
import os
import struct
import subprocess
import tempfile

X = ["zero", "ra", "sp", "gp", "tp", "t0", "t1", "t2", "s0", "s1", "a0", "a1", "a2", "a3", "a4", "a5",
     "a6", "a7", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "s10", "s11", "t3", "t4", "t5", "t6"]
REGS3 = [("a0", "a1", "a2"), ("zero", "x31", "sp"), ("t6", "zero", "s11"), ("fp", "ra", "tp")]
FREGS3 = [("ft0", "ft1", "ft2"), ("f31", "f0", "fa7"), ("fs11", "ft11", "f8")]
IMM12 = ["-2048", "2047", "0", "-1", "1", "0x7ff", "0xff", "-24"]
OFFS = ["-2048", "2047", "0", "-24", "16"]


def cases():
    out = []  # (text, offset, count of words)
    add = lambda text, off=0, n=1: out.append((text, off, n))
    for m in ["add", "sub", "sll", "slt", "sltu", "xor", "srl", "sra", "or", "and", "addw", "subw", "sllw",
              "srlw", "sraw", "mul", "mulh", "mulhsu", "mulhu", "div", "divu", "rem", "remu", "mulw", "divw",
              "divuw", "remw", "remuw"]:
        for a, b, c in REGS3:
            add(f"{m} {a}, {b}, {c}")
    for m in ["addi", "slti", "sltiu", "xori", "ori", "andi", "addiw"]:
        for v in IMM12:
            add(f"{m} t0, s1, {v}")
        add(f"{m} x31, zero, 5")
    for m in ["slli", "srli", "srai"]:
        for v in ["0", "1", "31", "32", "48", "63"]:
            add(f"{m} t0, a5, {v}")
    for m in ["slliw", "srliw", "sraiw"]:
        for v in ["0", "1", "31"]:
            add(f"{m} t0, a5, {v}")
    for m in ["lb", "lh", "lw", "ld", "lbu", "lhu", "lwu", "sb", "sh", "sw", "sd"]:
        for o in OFFS:
            add(f"{m} t0, {o}(s0)")
        add(f"{m} x31, (sp)")
        add(f"{m} ra, 8 (t6)")
    for m in ["flw", "fld", "fsw", "fsd"]:
        for o in OFFS:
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
            for a, b, c in FREGS3:
                add(f"{m}.{suf} {a}, {b}, {c}")
            for rm in ["rne", "rtz", "rdn", "rup", "rmm", "dyn"]:
                add(f"{m}.{suf} ft0, ft1, ft2, {rm}")
        for m in ["fsgnj", "fsgnjn", "fsgnjx", "fmin", "fmax"]:
            for a, b, c in FREGS3:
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


def read_elf(path):
    data = open(path, "rb").read()
    shoff, = struct.unpack_from("<Q", data, 40)
    shnum, shstrndx = struct.unpack_from("<HH", data, 60)
    secs = [struct.unpack_from("<IIQQQQIIQQ", data, shoff + 64 * i) for i in range(shnum)]
    names = secs[shstrndx]
    name = lambda off, s: data[s[4] + off:data.index(b"\0", s[4] + off)].decode()
    by = {name(s[0], names): s for s in secs}
    text = data[by[".text"][4]:by[".text"][4] + by[".text"][5]]
    relocs = []
    if ".rela.text" in by:
        rs = by[".rela.text"]
        sym = secs[rs[6]]
        strt = secs[sym[6]]
        for k in range(rs[5] // 24):
            off, info, addend = struct.unpack_from("<QQq", data, rs[4] + 24 * k)
            st_name, = struct.unpack_from("<I", data, sym[4] + 24 * (info >> 32))
            relocs.append((off, info & 0xffffffff, name(st_name, strt), addend))
    return text, relocs


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    rows = []
    with tempfile.TemporaryDirectory() as tmp:
        src, obj = os.path.join(tmp, "t.s"), os.path.join(tmp, "t.o")
        for text, off, n in cases():
            with open(src, "w") as f:
                f.write(".option norvc\n" + text + "\n")
            subprocess.run(["riscv64-linux-gnu-as", "-march=rv64g", "-mabi=lp64d", "-mno-relax", src, "-o", obj],
                           check=True)
            code, relocs = read_elf(obj)
            if ".Lt" in text:
                # A branch within the section: GNU as leaves it to a
                # relocation, which a link at address 0 resolves.
                exe = os.path.join(tmp, "t")
                subprocess.run(["riscv64-linux-gnu-ld", "--no-relax", "-Ttext=0", "-e", "0", obj, "-o", exe],
                               check=True)
                code, _ = read_elf(exe)
                relocs = []
            words = [struct.unpack_from("<I", code, off + 4 * i)[0] for i in range(n)]
            for r_off, r_type, _, _ in relocs:
                if off <= r_off < off + 4 * n:
                    i = (r_off - off) // 4
                    if r_type == 16:
                        words[i] &= 0x01fff07f
                    elif r_type == 17:
                        words[i] &= 0x00000fff
            rel = " ".join(f"{o}:{t}:{'<pcrel>' if s.startswith('.L0') else s}:{a}" for o, t, s, a in relocs)
            words_s = " ".join(f"{w:08x}" for w in words)
            c_text = text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")
            rows.append(f'{{"{c_text}", {off}, "{words_s}", "{rel}"}},\n')
    with open(os.path.join(here, "riscv64_table.inc"), "w") as f:
        f.write("// Generated by gen_riscv64_table.py from GNU as; do not edit.\n")
        f.writelines(rows)
    print(f"{len(rows)} rows")


if __name__ == "__main__":
    main()
