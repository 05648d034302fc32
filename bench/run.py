#!/usr/bin/env python3
"""Times vorn's stages on a generated program and compares with other compilers.

usage: run.py VORN [--lines 100000] [--runs 5] [--scaling]

For the given size it times whole runs of `vorn -E`, `--parse-only`,
`--emit-ir -O0`, `--emit-ir -O1`, `-S` and `-c` (median of --runs runs, so
each stage's share can be read off the differences), the peak memory of
`vorn -c` (from /usr/bin/time -v), and, when installed, `tcc -c` and
`gcc -O0 -c` on the same file. It also links the program with vorn and with
gcc and checks that both print the same checksum. --scaling repeats the
timings at 1x, 2x and 4x the size and reports the time per line.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
MODES = [("-E", ["-E", "-o", "{out}.i"]), ("parse", ["--parse-only"]), ("ir -O0", ["--emit-ir", "-O0", "-o", "{out}.ir"]),
         ("ir -O1", ["--emit-ir", "-O1", "-o", "{out}.ir"]), ("-S", ["-S", "-o", "{out}.s"]), ("-c", ["-c", "-o", "{out}.o"])]


def timed(cmd, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        p = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        times.append(time.perf_counter() - start)
        if p.returncode != 0:
            sys.exit(f"failed: {' '.join(cmd)}\n{p.stderr.decode(errors='replace')}")
    return statistics.median(times)


def peak_kib(cmd):
    p = subprocess.run(["/usr/bin/time", "-v"] + cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    for line in p.stderr.decode(errors="replace").splitlines():
        if "Maximum resident set size" in line:
            return int(line.split(":")[1])
    return None


def generate(lines, path):
    with open(path, "w") as f:
        subprocess.run([sys.executable, os.path.join(HERE, "gen.py"), str(lines)], stdout=f, check=True)


def measure(vorn, lines, runs, tmp):
    src = os.path.join(tmp, f"big{lines}.c")
    generate(lines, src)
    out = os.path.join(tmp, "out")
    result = {}
    for name, args in MODES:
        result[name] = timed([vorn] + [a.format(out=out) for a in args] + [src], runs)
    return src, result


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("vorn")
    ap.add_argument("--lines", type=int, default=100000)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--scaling", action="store_true")
    args = ap.parse_args()
    vorn = os.path.abspath(args.vorn)
    with tempfile.TemporaryDirectory(prefix="vorn-bench-") as tmp:
        src, res = measure(vorn, args.lines, args.runs, tmp)
        print(f"{args.lines} lines, median of {args.runs} runs")
        for name, _ in MODES:
            print(f"  vorn {name:8s} {res[name]:8.3f} s")
        out = os.path.join(tmp, "out")
        vorn_kib = peak_kib([vorn, "-c", "-o", out + ".o", src])
        print(f"  vorn -c peak memory {vorn_kib} KiB")
        for other, cmd in (("tcc", ["tcc", "-c", "-o", out + ".t.o", src]),
                           ("gcc", ["gcc", "-O0", "-w", "-c", "-o", out + ".g.o", src])):
            if shutil.which(other):
                t = timed(cmd, args.runs)
                kib = peak_kib(cmd)
                print(f"  {other} -c {t:8.3f} s, peak {kib} KiB; vorn -c takes {res['-c'] / t:.2f}x its time, "
                      f"{(vorn_kib or 0) / (kib or 1):.2f}x its memory")
        # The benchmark must measure real compilation: both builds agree.
        exe_v, exe_g = os.path.join(tmp, "v.exe"), os.path.join(tmp, "g.exe")
        subprocess.run([vorn, "-o", exe_v, src], check=True)
        subprocess.run(["gcc", "-w", "-o", exe_g, src], check=True)
        ov = subprocess.run([exe_v], capture_output=True).stdout
        og = subprocess.run([exe_g], capture_output=True).stdout
        print(f"  output check: {'same' if ov == og else 'DIFFERENT'} ({ov.decode().strip()})")
        if ov != og:
            return 1
        if args.scaling:
            base = None
            for factor in (1, 2, 4):
                lines = max(10000, args.lines // 4) * factor
                _, r = measure(vorn, lines, args.runs, tmp)
                if base is None:
                    base = r
                ratios = "  ".join(f"{n} {r[n] / base[n]:.2f}x" for n, _ in MODES)
                print(f"  scaling {factor}x ({lines} lines): {ratios}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
