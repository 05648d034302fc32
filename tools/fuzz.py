#!/usr/bin/env python3
"""Mutation fuzzer for vorn's handling of bad input.

Seeds are the C programs under tests/run and tests/golden. Each input is a
seed changed by byte flips, token deletions, token splices (a run of tokens
from another seed put in) and truncations, compiled with -S (or -E or
--emit-ir now and then) under a time limit. Anything but exit status 0 or 1,
a time-out, or a sanitizer report is a finding: the input is kept in the
output directory with the command and what happened.

usage: fuzz.py VORN [--minutes M] [--jobs N] [--out DIR] [--seed S]
  e.g. tools/fuzz.py build-asan/vorn --minutes 20 --jobs 4
"""
import argparse
import multiprocessing
import os
import random
import re
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOKEN = re.compile(rb"[A-Za-z_][A-Za-z_0-9]*|[0-9][A-Za-z_0-9.]*|\"(?:\\.|[^\"\\\n])*\"|'(?:\\.|[^'\\\n])*'|\S")
SANITIZER = re.compile(rb"AddressSanitizer|UndefinedBehaviorSanitizer|runtime error:|LeakSanitizer")
TIMEOUT = 10


def seeds():
    out = []
    for top in ("tests/run", "tests/golden"):
        for dirpath, _, files in os.walk(os.path.join(ROOT, top)):
            for f in sorted(files):
                if f.endswith(".c"):
                    with open(os.path.join(dirpath, f), "rb") as fh:
                        out.append(fh.read())
    return out


def tokens(data):
    return [(m.start(), m.end()) for m in TOKEN.finditer(data)]


def mutate(rng, data, pool):
    for _ in range(rng.randint(1, 4)):
        kind = rng.randrange(6)
        toks = tokens(data)
        if kind == 0 and data:  # byte flips
            b = bytearray(data)
            for _ in range(rng.randint(1, 4)):
                i = rng.randrange(len(b))
                b[i] = rng.choice([rng.randrange(256), b[i] ^ (1 << rng.randrange(8)), ord(rng.choice("(){}[];,*&=+-<>\"'#\\\n0"))])
            data = bytes(b)
        elif kind == 1 and toks:  # token deletions
            for _ in range(rng.randint(1, 3)):
                if not toks:
                    break
                i = rng.randrange(len(toks))
                s, e = toks[i]
                data = data[:s] + data[e:]
                toks = tokens(data)
        elif kind == 2 and toks:  # splice tokens from another seed
            other = rng.choice(pool)
            otoks = tokens(other)
            if otoks:
                i = rng.randrange(len(otoks))
                j = min(len(otoks), i + rng.randint(1, 20))
                piece = other[otoks[i][0]:otoks[j - 1][1]]
                at = toks[rng.randrange(len(toks))][0] if toks else 0
                data = data[:at] + b" " + piece + b" " + data[at:]
        elif kind == 3 and data:  # truncation
            data = data[:rng.randrange(len(data))]
        elif kind == 4 and toks:  # duplicate a token run (deepens nesting)
            i = rng.randrange(len(toks))
            s, e = toks[i]
            data = data[:s] + data[s:e] * rng.randint(2, 200) + data[e:]
        elif kind == 5 and toks:  # swap two tokens
            i, j = rng.randrange(len(toks)), rng.randrange(len(toks))
            (a, b), (c, d) = sorted([toks[i], toks[j]])
            if b <= c:
                data = data[:a] + data[c:d] + data[b:c] + data[a:b] + data[d:]
    return data


def worker(args):
    vorn, deadline, out_dir, seed, index = args
    rng = random.Random(seed)
    pool = seeds()
    ran = 0
    found = []
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=1:abort_on_error=0",
               UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1")
    with tempfile.TemporaryDirectory(prefix="vorn-fuzz-") as tmp:
        src = os.path.join(tmp, "in.c")
        while time.time() < deadline:
            data = mutate(rng, rng.choice(pool), pool)
            with open(src, "wb") as f:
                f.write(data)
            mode = rng.choice(["-S", "-S", "-S", "--emit-ir", "-E", "-c", "--parse-only"])
            cmd = [vorn, mode, src, "-o", os.path.join(tmp, "out")]
            if rng.random() < 0.2:
                cmd += ["-O0"]
            what = None
            try:
                p = subprocess.run(cmd, capture_output=True, timeout=TIMEOUT, env=env)
                if p.returncode not in (0, 1):
                    what = f"exit status {p.returncode}"
                elif SANITIZER.search(p.stderr):
                    what = "sanitizer report"
            except subprocess.TimeoutExpired:
                what = f"timed out after {TIMEOUT} s"
                p = None
            ran += 1
            if what:
                name = os.path.join(out_dir, f"w{index}-{ran}")
                with open(name + ".c", "wb") as f:
                    f.write(data)
                with open(name + ".txt", "wb") as f:
                    f.write((" ".join(cmd[1:2]) + f"\n{what}\n").encode())
                    if p is not None:
                        f.write(p.stderr[-20000:])
                found.append((name, what))
    return ran, found


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("vorn")
    ap.add_argument("--minutes", type=float, default=5)
    ap.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 2))
    ap.add_argument("--out", default="fuzz-findings")
    ap.add_argument("--seed", type=int, default=None)
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    base = a.seed if a.seed is not None else random.randrange(1 << 30)
    deadline = time.time() + a.minutes * 60
    vorn = os.path.abspath(a.vorn)
    with multiprocessing.Pool(a.jobs) as pool:
        results = pool.map(worker, [(vorn, deadline, os.path.abspath(a.out), base + i, i) for i in range(a.jobs)])
    ran = sum(r for r, _ in results)
    found = [f for _, fs in results for f in fs]
    print(f"fuzz: seed {base}, {ran} inputs, {len(found)} findings")
    for name, what in found:
        print(f"  {name}.c: {what}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
