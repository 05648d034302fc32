#!/usr/bin/env python3
"""Writes aarch64_table.inc: the words and relocation GNU `as` gives for each
instruction form the AArch64 assembler encodes.

usage: gen_aarch64_table.py  (run from anywhere; needs aarch64-linux-gnu-as,
aarch64-linux-gnu-objcopy and aarch64-linux-gnu-readelf)

All lines go into one file, one word each; branch and address targets are
the undefined symbol `sym`, so each gets a relocation, as vorn gives them.
"""
import os
import re
import subprocess
import tempfile

X = ["x0", "x9", "x17", "x29", "x30", "xzr"]
W = ["w0", "w9", "w17", "w30", "wzr"]
CONDS = ["eq", "ne", "hs", "cs", "lo", "cc", "mi", "pl", "vs", "vc", "hi", "ls", "ge", "lt", "gt", "le"]


def lines():
    out = []
    add = out.append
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
    for c in CONDS:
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
    for c in CONDS:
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


def main():
    src = lines()
    with tempfile.TemporaryDirectory() as d:
        s = os.path.join(d, "t.s")
        o = os.path.join(d, "t.o")
        b = os.path.join(d, "t.bin")
        with open(s, "w") as f:
            f.write("".join(l + "\n" for l in src))
        subprocess.run(["aarch64-linux-gnu-as", "-o", o, s], check=True)
        subprocess.run(["aarch64-linux-gnu-objcopy", "-O", "binary", "-j", ".text", o, b], check=True)
        data = open(b, "rb").read()
        relocs = {}
        text = subprocess.run(["aarch64-linux-gnu-readelf", "-rW", o], check=True, capture_output=True,
                              text=True).stdout
        for line in text.splitlines():
            m = re.match(r"^([0-9a-f]{16})\s+[0-9a-f]+\s+(\S+)\s+[0-9a-f]+\s+(\S+)\s*\+\s*([0-9a-f]+)", line)
            if m:
                relocs[int(m.group(1), 16)] = (m.group(2), m.group(3), int(m.group(4), 16))
    assert len(data) == 4 * len(src), (len(data), len(src))
    types = {"R_AARCH64_CALL26": 283, "R_AARCH64_JUMP26": 282, "R_AARCH64_ADR_PREL_PG_HI21": 275,
             "R_AARCH64_ADD_ABS_LO12_NC": 277, "R_AARCH64_CONDBR19": 280, "R_AARCH64_TSTBR14": 279}
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "aarch64_table.inc"), "w") as f:
        f.write("// Generated by gen_aarch64_table.py from GNU as output; do not edit.\n")
        f.write("// {line, word, ELF relocation type (0: none), symbol, addend}\n")
        for i, l in enumerate(src):
            word = int.from_bytes(data[4 * i:4 * i + 4], "little")
            r_type, sym, addend = 0, "", 0
            if 4 * i in relocs:
                name, sym, addend = relocs[4 * i]
                r_type = types[name]
            f.write(f'{{"{l}", 0x{word:08X}, {r_type}, "{sym}", {addend}}},\n')


if __name__ == "__main__":
    main()
