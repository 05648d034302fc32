#!/usr/bin/env python3
"""Writes <isa>_table.inc for each ISA: the bytes and relocations GNU as gives
for every case of encoder_cases.py, which encoder_table_test.cpp compares with
what vorn's assembler gives for the same text.

usage: gen_encoder_tables.py [ISA...]  (run from anywhere; needs each ISA's GNU
as, and its GNU ld for the cases that branch to a label of their own)

A row is {text, size, offset, bytes, relocations}: the size of ".text" when
the bytes kept run to its end (else 0), the bytes kept of it from the offset,
in file order, as hex; every relocation of ".text" as
"offset:type:symbol:addend". A symbol the text does not name (one the
assembler made, such as the label of a RISC-V "auipc") is written as
<section+value>. The rules per ISA, as small entries of ISAS:

- prefix: put before each case's text;
- masks: {ELF type: bits kept} of the 32-bit word a relocation of that
  type patches: the linker writes the rest, and GNU as leaves a
  placeholder there (written into the table for the test to apply too);
- settled: relocation types GNU as leaves for a branch to a label of the
  case's own, where vorn settles the branch itself: such a case is linked
  at address 0 first, and its row has the resolved bytes and no relocation.
"""
import concurrent.futures
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import encoder_cases  # noqa: E402

ISAS = {
    "x86_64": {"as": ["as"], "ld": ["ld"], "prefix": "", "masks": {}, "settled": set()},
    "aarch64": {"as": ["aarch64-linux-gnu-as"], "ld": ["aarch64-linux-gnu-ld"], "prefix": "", "masks": {},
                "settled": set()},
    "riscv64": {"as": ["riscv64-linux-gnu-as", "-march=rv64g", "-mabi=lp64d", "-mno-relax"],
                "ld": ["riscv64-linux-gnu-ld", "--no-relax"], "prefix": ".option norvc\n",
                "masks": {16: 0x01FFF07F, 17: 0x00000FFF},  # BRANCH, JAL
                "settled": {16, 17}},
}


def read_elf(path):
    """The bytes of ".text" and its relocations as (offset, type, symbol), where
    symbol is (name, section name or None when undefined, value)."""
    data = open(path, "rb").read()
    shoff, = struct.unpack_from("<Q", data, 40)
    shnum, shstrndx = struct.unpack_from("<HH", data, 60)
    secs = [struct.unpack_from("<IIQQQQIIQQ", data, shoff + 64 * i) for i in range(shnum)]
    cstr = lambda at: data[at:data.index(b"\0", at)].decode()
    names = [cstr(secs[shstrndx][4] + s[0]) for s in secs]
    by = dict(zip(names, secs))
    text = data[by[".text"][4]:by[".text"][4] + by[".text"][5]]
    relocs = []
    if ".rela.text" in by:
        rs = by[".rela.text"]
        sym = secs[rs[6]]
        strt = secs[sym[6]]
        for k in range(rs[5] // 24):
            off, info, addend = struct.unpack_from("<QQq", data, rs[4] + 24 * k)
            st_name, _, _, shndx, value = struct.unpack_from("<IBBHQ", data, sym[4] + 24 * (info >> 32))
            where = names[shndx] if 0 < shndx < len(names) else None
            relocs.append((off, info & 0xFFFFFFFF, (cstr(strt[4] + st_name), where, value), addend))
    return text, relocs


def symbol_text(symbol, text):
    name, section, value = symbol
    if section is not None and (not name or name not in text):
        return f"<{section}+{value}>"
    return name


def mask(code, relocs, masks):
    code = bytearray(code)
    for off, r_type, _, _ in relocs:
        if r_type in masks and off + 4 <= len(code):
            word, = struct.unpack_from("<I", code, off)
            struct.pack_into("<I", code, off, word & masks[r_type])
    return bytes(code)


def row(isa, case, tmp):
    text, offset, length = case
    rules = ISAS[isa]
    src, obj, exe = (os.path.join(tmp, n) for n in ("t.s", "t.o", "t"))
    with open(src, "w") as f:
        f.write(rules["prefix"] + text + "\n")
    subprocess.run(rules["as"] + [src, "-o", obj], check=True)
    code, relocs = read_elf(obj)
    if any(t in rules["settled"] and sym[1] is not None for _, t, sym, _ in relocs):
        subprocess.run(rules["ld"] + ["-Ttext=0", "-e", "0", obj, "-o", exe], check=True)
        code, _ = read_elf(exe)
        relocs = []
    code = mask(code, relocs, rules["masks"])
    end = len(code) if length is None else offset + length
    assert end <= len(code), (isa, text)
    # Past the kept bytes the size says nothing (GNU as may pad the section
    # to its alignment).
    size = len(code) if end == len(code) else 0
    hexs = " ".join(f"{b:02X}" for b in code[offset:end])
    rel = " ".join(f"{o}:{t}:{symbol_text(s, text)}:{a}" for o, t, s, a in relocs)
    return f'{{"{c_string(text)}", {size}, {offset}, "{hexs}", "{rel}"}},\n'


def c_string(s):
    return s.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")


def rows(isa, cases):
    def one(case):
        with tempfile.TemporaryDirectory() as tmp:
            return row(isa, case, tmp)

    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        return list(pool.map(one, cases))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for isa in sys.argv[1:] or list(ISAS):
        out = rows(isa, getattr(encoder_cases, isa)())
        masks = ", ".join(f"{{{t}, 0x{m:08X}}}" for t, m in sorted(ISAS[isa]["masks"].items()))
        with open(os.path.join(here, f"{isa}_table.inc"), "w") as f:
            f.write("// Generated by gen_encoder_tables.py from GNU as; do not edit.\n")
            f.write("// {ELF relocation type, bits kept of the word it patches}\n")
            f.write(f"inline constexpr std::array<Mask, {len(ISAS[isa]['masks'])}> kMasks{{{{{masks}}}}};\n")
            f.write("// {text, size of .text (0: not kept to its end), offset, bytes from the offset,\n"
                    "//  relocations \"offset:type:symbol:addend\"}\n")
            f.write("inline constexpr Row kRows[] = {\n")
            f.writelines(out)
            f.write("};\n")
        print(f"{isa}: {len(out)} rows")


if __name__ == "__main__":
    main()
