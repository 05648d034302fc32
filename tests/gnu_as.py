#!/usr/bin/env python3
"""vorn's -S text, assembled by GNU as, gives the object that vorn's -c gives.

For every .c file below the given directories, on every target and level:
`vorn -S` writes the text, `vorn -c` the object; the target's GNU as
assembles the text, and the two objects are compared:

- e_machine and e_flags;
- every allocated section (by name): its type, size and bytes;
- every relocation: the section and offset it patches, its type, and what
  it points at: a global or undefined symbol by name and addend, a local
  one as section + offset (GNU as points at local labels through the
  section symbol, vorn through the label itself);
- the global symbols: name, section and value;
- the ".note.GNU-stack" section, which both objects must carry.

Left out: local symbols other than through relocations (GNU as adds
mapping symbols and keeps RISC-V branch labels), symbol types (vorn marks
its functions STT_FUNC), the alignments of the sections, and sections that
are not allocated (GNU's ".riscv.attributes").

Allowed, as it does not change what the program does: a branch that vorn
settles in place and GNU as leaves to a relocation, when the relocation,
applied, gives vorn's field. GNU as relocates every call of a global
function (x86-64 "call", AArch64 "bl"; it leaves the field zero), and on
RISC-V every branch to a label (the field filled in as well). RISC-V text
is assembled with -mno-relax: vorn's objects are not relaxed by the linker.
GNU as runs with 512 MiB of address space and must accept the text
within it.

usage: gnu_as.py VORN [--targets x86_64,aarch64,riscv64] [--levels 0,1] DIR...
       gnu_as.py --text TARGET TEXT.s VORN.o  (the same check of one text and
       vorn's object of it, as a unit test writes them; status 77: no GNU as)
"""
import concurrent.futures
import os
import resource
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run  # noqa: E402  (the run tests' command line and programs)

GNU_AS = {
    "x86_64": ["as"],
    "aarch64": ["aarch64-linux-gnu-as"],
    "riscv64": ["riscv64-linux-gnu-as", "-mno-relax"],
}
# GNU as runs with this much address space: a text it needs more for
# (AArch64's keeps a record of every scaled load, store and "mov" with an
# immediate until the end) is one it refuses where memory is short.
GNU_AS_MEMORY = 512 << 20
SHF_ALLOC = 2
SHT_NOBITS = 8
SHT_RELA = 4
SHT_SYMTAB = 2


class Elf:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        d = self.data
        shoff, = struct.unpack_from("<Q", d, 0x28)
        shnum, shstrndx = struct.unpack_from("<HH", d, 0x3C)
        self.header = struct.unpack_from("<HI", d, 0x12)[:1] + struct.unpack_from("<I", d, 0x30)
        raw = [struct.unpack_from("<IIQQQQIIQQ", d, shoff + 64 * i) for i in range(shnum)]
        strtab = raw[shstrndx]
        self.sections = []
        for name, typ, flags, _, off, size, link, info, _, _ in raw:
            end = d.index(b"\0", strtab[4] + name)
            self.sections.append({"name": d[strtab[4] + name:end].decode(), "type": typ, "flags": flags,
                                  "off": off, "size": size, "link": link, "info": info})
        self.symbols = []
        for s in self.sections:
            if s["type"] == SHT_SYMTAB:
                names = self.sections[s["link"]]["off"]
                for k in range(s["size"] // 24):
                    n, info, _, shndx, value, _ = struct.unpack_from("<IBBHQQ", d, s["off"] + 24 * k)
                    name = d[names + n:d.index(b"\0", names + n)].decode()
                    self.symbols.append({"name": name, "bind": info >> 4, "shndx": shndx, "value": value})

    def contents(self, s):
        return b"" if s["type"] == SHT_NOBITS else self.data[s["off"]:s["off"] + s["size"]]

    def allocated(self):
        return {s["name"]: s for s in self.sections if s["flags"] & SHF_ALLOC}

    def target(self, sym, addend):
        """What a relocation points at, in a form both assemblers share."""
        s = self.symbols[sym]
        if s["shndx"] == 0 or s["bind"] != 0:
            return (s["name"], addend)
        return (self.sections[s["shndx"]]["name"] + "+", s["value"] + addend)

    def relocations(self):
        out = {}
        for s in self.sections:
            if s["type"] != SHT_RELA:
                continue
            into = self.sections[s["info"]]["name"]
            for k in range(s["size"] // 24):
                off, info, addend = struct.unpack_from("<QQq", self.data, s["off"] + 24 * k)
                out[(into, off)] = (info & 0xFFFFFFFF, self.target(info >> 32, addend))
        return out

    def globals(self):
        return sorted((s["name"], self.sections[s["shndx"]]["name"] if s["shndx"] else "", s["value"])
                      for s in self.symbols if s["bind"] == 1)


def field_offset(target, rtype, code, off):
    """The PC-relative distance that a settled branch or call at `off` holds, or None."""
    word, = struct.unpack_from("<I", code, off)
    if target == "aarch64" and rtype in (282, 283):  # JUMP26, CALL26
        d = (word & 0x3FFFFFF) << 2
        return d - (1 << 28) if d >> 27 else d
    if target == "x86_64" and rtype in (2, 4):  # PC32, PLT32: S + A - P
        return struct.unpack_from("<i", code, off)[0]
    if target == "riscv64" and rtype == 16:  # BRANCH
        d = (word >> 31) << 12 | ((word >> 7) & 1) << 11 | ((word >> 25) & 0x3F) << 5 | ((word >> 8) & 0xF) << 1
        return d - (1 << 13) if d >> 12 else d
    if target == "riscv64" and rtype == 17:  # JAL
        d = (word >> 31) << 20 | ((word >> 12) & 0xFF) << 12 | ((word >> 20) & 1) << 11 | ((word >> 21) & 0x3FF) << 1
        return d - (1 << 21) if d >> 20 else d
    return None


def compare(target, vobj, gobj):
    """The differences between vorn's object and GNU's, as text lines, and the calls settled in place."""
    v, g = Elf(vobj), Elf(gobj)
    problems = []
    for name in ("vorn", "GNU as"):
        obj = v if name == "vorn" else g
        if not any(s["name"] == ".note.GNU-stack" for s in obj.sections):
            problems.append(f"{name}'s object has no .note.GNU-stack")
    if v.header != g.header:
        problems.append(f"e_machine and e_flags: vorn {v.header}, GNU as {g.header}")
    va, ga = v.allocated(), g.allocated()
    # Sections that GNU as writes empty and vorn leaves out say nothing.
    for name in sorted(set(va) | set(ga)):
        vs, gs = va.get(name), ga.get(name)
        if vs is None or gs is None:
            if (vs or gs)["size"] != 0:
                problems.append(f"section {name} only in {'vorn' if gs is None else 'GNU as'}'s object")
            continue
        if vs["type"] != gs["type"] or vs["size"] != gs["size"]:
            problems.append(f"section {name}: vorn type {vs['type']} size {vs['size']}, "
                            f"GNU as type {gs['type']} size {gs['size']}")
    vr, gr = v.relocations(), g.relocations()
    gsyms = {s[0]: s for s in g.globals()}
    settled = 0
    code = {name: bytearray(v.contents(s)) for name, s in va.items()}
    gcode = {name: bytearray(g.contents(s)) for name, s in ga.items()}
    for key in sorted(set(vr) | set(gr)):
        if vr.get(key) == gr.get(key):
            continue
        into, off = key
        if key in gr and key not in vr:
            # A branch or call that vorn settled in place: GNU's relocation,
            # applied, must give vorn's field, and the words must agree
            # around it (GNU as leaves an x86-64 or AArch64 field zero).
            rtype, (sym, addend) = gr[key]
            if sym.endswith("+"):
                where = (sym[:-1], addend)
            else:
                where = (gsyms[sym][1], gsyms[sym][2] + addend) if sym in gsyms else (None, 0)
            if where[0] == into and into in code and field_offset(target, rtype, code[into], off) == where[1] - off:
                if target != "riscv64":
                    gcode[into][off:off + 4] = code[into][off:off + 4]
                settled += 1
                continue
        problems.append(f"relocation at {into}+{off:#x}: vorn {vr.get(key)}, GNU as {gr.get(key)}")
    for name in sorted(set(code) & set(gcode)):
        a, b = code[name], gcode[name]
        if a != b and len(a) == len(b):
            at = next(i for i in range(len(a)) if a[i] != b[i])
            at -= at % 4
            problems.append(f"section {name} differs at {at:#x}: vorn {a[at:at + 8].hex()}, "
                            f"GNU as {b[at:at + 8].hex()}")
    if v.globals() != g.globals():
        problems.append(f"global symbols: vorn {v.globals()}, GNU as {g.globals()}")
    return problems, settled


def limit_memory():
    resource.setrlimit(resource.RLIMIT_AS, (GNU_AS_MEMORY, GNU_AS_MEMORY))


def against_gnu_as(target, text, vobj, tmp):
    """The differences between vorn's object of the text and GNU as's, and the calls settled in place."""
    go = os.path.join(tmp, "g.o")
    p = subprocess.run(GNU_AS[target] + [text, "-o", go], capture_output=True, preexec_fn=limit_memory)
    if p.returncode != 0 or p.stderr:
        return ["GNU as rejects the text or warns:\n    " +
                p.stderr.decode(errors="replace").strip().replace("\n", "\n    ")], 0
    return compare(target, vobj, go)


def check(vorn, path, target, level):
    what = f"{path} [{target} -O{level}]"
    # The link's own arguments say nothing here.
    extra = [a for a in run.extra_args(path) if not a.startswith("-Wl,")]
    with tempfile.TemporaryDirectory(prefix="vorn-gnu-as-") as tmp:
        s, vo = os.path.join(tmp, "a.s"), os.path.join(tmp, "v.o")
        for mode, out in (("-S", s), ("-c", vo)):
            p = subprocess.run([vorn, f"-O{level}", "--target", target, mode, "-o", out] + extra + [path],
                               capture_output=True, timeout=120)
            if p.returncode != 0:
                return [f"{what}: vorn {mode} failed: {p.stderr.decode(errors='replace').strip()}"], 0
        problems, settled = against_gnu_as(target, s, vo, tmp)
        return [f"{what}: {m}" for m in problems], settled


def one_text(target, text, vobj):
    """The check of one text and vorn's object of it (written by a unit test):
    status 0 when alike, 1 when not, 77 when the target's GNU as is missing."""
    if shutil.which(GNU_AS[target][0]) is None:
        print(f"{GNU_AS[target][0]} is missing")
        return 77
    with tempfile.TemporaryDirectory(prefix="vorn-gnu-as-") as tmp:
        problems, _ = against_gnu_as(target, text, vobj, tmp)
    for m in problems:
        print(f"FAIL {text} [{target}]: {m}")
    return 1 if problems else 0


def main():
    if sys.argv[1:2] == ["--text"]:
        return one_text(*sys.argv[2:5])
    args = run.arguments("x86_64,aarch64,riscv64")
    vorn = os.path.abspath(args.vorn)
    programs = run.programs_below(args.dirs)
    jobs = [(p, t, l) for t in args.targets.split(",") for l in args.levels.split(",") for p in programs]
    failed, settled = {}, {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for (path, target, level), (problems, calls) in zip(jobs, pool.map(lambda j: check(vorn, *j), jobs)):
            settled[target] = settled.get(target, 0) + calls
            if problems:
                failed[target] = failed.get(target, 0) + 1
                for m in problems[:5]:
                    print("FAIL " + m)
    for t in args.targets.split(","):
        n = len(programs) * len(args.levels.split(","))
        print(f"gnu_as {t}: {len(programs)} programs, {n - failed.get(t, 0)} of {n} builds the same; "
              f"{settled.get(t, 0)} branches settled by vorn and relocated by GNU as")
    return 1 if failed or not programs else 0


if __name__ == "__main__":
    sys.exit(main())
