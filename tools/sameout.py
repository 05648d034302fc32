#!/usr/bin/env python3
"""Checks that two vorn binaries give the same outputs.

Every C file under tests/ (and, with --bench, the two benchmark programs) is
run through -E, --parse-only, --emit-ir -O0/-O1, -S -O0/-O1 and -c -O0/-O1
on each target by both binaries; exit status, stdout, stderr and the output
file must match byte for byte. Used to show that a change meant to keep every
output (a speed-up, a refactoring) does keep them.

  python3 tools/sameout.py REF_VORN NEW_VORN [--bench] [--jobs N]
"""
import argparse
import concurrent.futures
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MODES = [["-E"], ["--parse-only"], ["--emit-ir", "-O0"], ["--emit-ir", "-O1"],
         ["-S", "-O0"], ["-S", "-O1"], ["-c", "-O0"], ["-c", "-O1"]]
TARGETS = ["x86_64", "aarch64", "riscv64"]


def run(vorn, args, src, out):
    p = subprocess.run([vorn] + args + ["-o", out, src], capture_output=True, timeout=600)
    data = b""
    if os.path.exists(out):
        with open(out, "rb") as f:
            data = f.read()
        os.unlink(out)
    return p.returncode, p.stdout, p.stderr, data


def compare(ref, new, src, target, mode, tmp):
    args = ["--target", target] + mode
    # Both runs write the same path so that nothing derived from it differs.
    out = os.path.join(tmp, "out")
    a = run(ref, args, src, out)
    b = run(new, args, src, out)
    if a == b:
        return None
    what = ["exit status", "stdout", "stderr", "output file"]
    diff = [w for w, x, y in zip(what, a, b) if x != y]
    return f"{os.path.relpath(src, ROOT)} {' '.join(args)}: {', '.join(diff)} differ"


def inputs(bench, tmp):
    files = []
    for dirpath, _, names in os.walk(os.path.join(ROOT, "tests")):
        files += [os.path.join(dirpath, n) for n in sorted(names) if n.endswith(".c")]
    if bench:
        for kind in ["uniform", "mixed"]:
            path = os.path.join(tmp, f"bench_{kind}.c")
            with open(path, "w") as f:
                subprocess.run([sys.executable, os.path.join(ROOT, "bench", "gen.py"), "--kind", kind,
                                "100000"], stdout=f, check=True)
            files.append(path)
    return sorted(files)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("ref")
    ap.add_argument("new")
    ap.add_argument("--bench", action="store_true", help="also the two 100,000-line benchmark programs")
    ap.add_argument("--jobs", type=int, default=os.cpu_count())
    a = ap.parse_args()
    ref, new = os.path.abspath(a.ref), os.path.abspath(a.new)
    with tempfile.TemporaryDirectory() as top:
        files = inputs(a.bench, top)
        jobs = [(src, t, m) for src in files for t in TARGETS for m in MODES]

        def one(i):
            src, t, m = jobs[i]
            tmp = os.path.join(top, f"j{i}")
            os.mkdir(tmp)
            return compare(ref, new, src, t, m, tmp)

        with concurrent.futures.ThreadPoolExecutor(a.jobs) as ex:
            bad = [r for r in ex.map(one, range(len(jobs))) if r]
    for line in bad:
        print(line)
    print(f"{len(jobs) - len(bad)} of {len(jobs)} runs alike ({len(files)} inputs, "
          f"{len(TARGETS)} targets, {len(MODES)} modes)")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
