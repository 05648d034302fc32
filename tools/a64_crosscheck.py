#!/usr/bin/env python3
"""Checks vorn's AArch64 objects against GNU as, word for word.

usage: a64_crosscheck.py VORN FILE.c...

For each C file: `VORN --target aarch64 -S` gives the text and
`VORN --target aarch64 -c` the object. The text goes through
aarch64-linux-gnu-as after each "mov" immediate that needs more than one
instruction is written out as MOVZ/MOVK (GNU as takes only single-word
moves); both objects are disassembled and their words compared. Calls
("bl") are compared by opcode alone: vorn settles a call to a function of
the same section, GNU as leaves a relocation. `readelf -a -W` on vorn's
object must print no warning. Exits 1 on the first difference.
"""
import os
import re
import subprocess
import sys
import tempfile

MOV = re.compile(r"\s+mov\s+([xw])(\d+), #(-?(?:0x[0-9a-fA-F]+|\d+))\s*$")


def is_bitmask(v, bits):
    if bits == 32:
        v |= v << 32
    if v in (0, (1 << 64) - 1):
        return False
    for e in (2, 4, 8, 16, 32, 64):
        m = (1 << e) - 1
        el = v & m
        if all(((v >> k) & m) == el for k in range(0, 64, e)):
            if el in (0, m):
                continue
            run = (1 << bin(el).count("1")) - 1
            return any((((el >> r) | (el << (e - r))) & m) == run for r in range(e))
    return False


def expand(text):
    out = []
    for line in text.splitlines(keepends=True):
        m = MOV.match(line)
        if m:
            reg, num, bits = m.group(1), m.group(2), 64 if m.group(1) == "x" else 32
            v = int(m.group(3), 0) & ((1 << bits) - 1)
            u = ~v & ((1 << bits) - 1)
            chunks = [(v >> (16 * i)) & 0xFFFF for i in range(bits // 16)]
            used = [i for i, c in enumerate(chunks) if c]
            inverted = [1 for i in range(bits // 16) if (u >> (16 * i)) & 0xFFFF]
            if len(used) > 1 and len(inverted) > 1 and not is_bitmask(v, bits):
                for k, i in enumerate(used):
                    out.append(f"\t{'movk' if k else 'movz'}\t{reg}{num}, #{chunks[i]}, lsl #{16 * i}\n")
                continue
        out.append(line)
    return "".join(out)


def words(obj):
    dump = subprocess.run(["aarch64-linux-gnu-objdump", "-d", obj], check=True, capture_output=True,
                          text=True).stdout
    out = []
    for line in dump.splitlines():
        parts = line.split("\t")
        if len(parts) >= 2 and re.fullmatch(r"[0-9a-f]{8} ?", parts[1]):
            w = int(parts[1], 16)
            out.append("bl" if w >> 26 == 0x25 else f"{w:08x}")
    return out


def main():
    vorn, files = sys.argv[1], sys.argv[2:]
    for c in files:
        with tempfile.TemporaryDirectory() as d:
            s, v, g = os.path.join(d, "a.s"), os.path.join(d, "v.o"), os.path.join(d, "g.o")
            subprocess.run([vorn, "--target", "aarch64", "-S", c, "-o", s], check=True)
            subprocess.run([vorn, "--target", "aarch64", "-c", c, "-o", v], check=True)
            with open(os.path.join(d, "g.s"), "w") as f:
                f.write(expand(open(s).read()))
            subprocess.run(["aarch64-linux-gnu-as", os.path.join(d, "g.s"), "-o", g], check=True)
            a, b = words(v), words(g)
            if a != b:
                diff = next(i for i in range(min(len(a), len(b)) + 1) if i >= min(len(a), len(b)) or a[i] != b[i])
                print(f"DIFF {c}: word {diff}: vorn {a[diff:diff + 1]} gnu {b[diff:diff + 1]}")
                return 1
            elf = subprocess.run(["aarch64-linux-gnu-readelf", "-a", "-W", v], capture_output=True, text=True)
            if "arning" in elf.stdout + elf.stderr:
                print(f"WARNING {c}: readelf complains")
                return 1
            print(f"same {c}: {len(a)} words")
    return 0


if __name__ == "__main__":
    sys.exit(main())
