#!/usr/bin/env python3
"""Times vorn's stages on a generated program and compares with other compilers.

usage: run.py VORN [--lines 100000] [--runs 5] [--scaling] [--cpu] [--targets aarch64,riscv64]

For the given size it times whole runs of `vorn -E`, `--parse-only`,
`--emit-ir -O0`, `--emit-ir -O1`, `-S` and `-c` (median of --runs runs, so
each stage's share can be read off the differences) with the peak memory of
each (from /usr/bin/time -v), and, when installed, `tcc -c` and
`gcc -O0 -c` on the same file, with vorn's time and memory as a ratio of
theirs. It also links the program with vorn and with gcc and checks that
both print the same checksum.

--scaling repeats the timings at 1x, 2x and 4x of a quarter of --lines (at
least 10,000 lines) and reports the time per line: 4x the input must take
at most 4.6x the time.

--targets also times `-S` and `-c` with `--target T` for each foreign target
T, with vorn's time as a ratio of its own x86-64 `-c` time and, when the
cross compiler T-linux-gnu-gcc is installed, of that compiler's `-O0 -c`
time; the program built for T runs under qemu and must print the same
checksum. With --scaling, each target's `-c` is part of the scaling table.

--cpu times user plus system CPU instead of wall-clock time, which is
steadier on a machine busy with other work.

Exit status: 0, or 1 when a compiler fails, the two builds disagree, or
(with --scaling) a mode grows faster than the limit.
"""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
MODES = [("-E", ["-E", "-o", "{out}.i"]), ("parse", ["--parse-only"]),
         ("ir -O0", ["--emit-ir", "-O0", "-o", "{out}.ir"]), ("ir -O1", ["--emit-ir", "-O1", "-o", "{out}.ir"]),
         ("-S", ["-S", "-o", "{out}.s"]), ("-c", ["-c", "-o", "{out}.o"])]
SCALING_LIMIT = 4.6
USE_CPU = False  # set by --cpu
HAVE_TIME = os.access("/usr/bin/time", os.X_OK)


def timed(cmd, runs):
    """Median wall-clock seconds of `runs` runs (CPU seconds with --cpu)."""
    times = []
    for _ in range(runs):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        p = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        wall = time.perf_counter() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        times.append(cpu if USE_CPU else wall)
        if p.returncode != 0:
            sys.exit(f"failed: {' '.join(cmd)}\n{p.stderr.decode(errors='replace')}")
    return statistics.median(times)


def peak_kib(cmd):
    if not HAVE_TIME:
        return None
    p = subprocess.run(["/usr/bin/time", "-v"] + cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    for line in p.stderr.decode(errors="replace").splitlines():
        if "Maximum resident set size" in line:
            return int(line.split(":")[1])
    return None


def mib(kib):
    return "?" if kib is None else f"{kib / 1024:.0f} MiB"


def generate(lines, path):
    with open(path, "w") as f:
        subprocess.run([sys.executable, os.path.join(HERE, "gen.py"), str(lines)], stdout=f, check=True)


def modes(targets):
    """The timed modes: the x86-64 ones, then -S and -c for each foreign target."""
    extra = [(f"{t} {flag}", ["--target", t, flag, "-o", "{out}." + t + suffix])
             for t in targets for flag, suffix in (("-S", ".s"), ("-c", ".o"))]
    return MODES + extra


def measure(vorn, lines, runs, tmp, memory, targets=()):
    """Median seconds (and peak KiB when `memory`) of each mode."""
    src = os.path.join(tmp, f"big{lines}.c")
    generate(lines, src)
    out = os.path.join(tmp, "out")
    times, peaks = {}, {}
    for name, args in modes(targets):
        cmd = [vorn] + [a.format(out=out) for a in args] + [src]
        times[name] = timed(cmd, runs)
        if memory:
            peaks[name] = peak_kib(cmd)
    return src, times, peaks


def compare(name, cmd, runs, vorn_time, vorn_kib):
    t = timed(cmd, runs)
    kib = peak_kib(cmd)
    mem = f", {vorn_kib / kib:.2f}x its memory" if vorn_kib and kib else ""
    print(f"  {name:22s} {t:8.3f} s  peak {mib(kib):>9s}   vorn -c: {vorn_time / t:.2f}x its time{mem}")
    return t, kib


def output_check(vorn, src, tmp, target="x86_64"):
    """Both builds of the program must print the same checksum."""
    exe_v, exe_g = os.path.join(tmp, f"v-{target}.exe"), os.path.join(tmp, "g.exe")
    subprocess.run([vorn, "--target", target, "-o", exe_v, src], check=True)
    subprocess.run(["gcc", "-w", "-o", exe_g, src], check=True)
    runner = [] if target == "x86_64" else [f"qemu-{target}"]
    if runner and not shutil.which(runner[0]):
        print(f"  output check ({target}): skipped, {runner[0]} is not installed")
        return True
    rv = subprocess.run(runner + [exe_v], capture_output=True)
    rg = subprocess.run([exe_g], capture_output=True)
    same = rv.stdout == rg.stdout and rv.returncode == rg.returncode == 0
    print(f"  output check ({target}): {'same' if same else 'DIFFERENT'} "
          f"(vorn: {rv.stdout.decode(errors='replace').strip()!r}, gcc: {rg.stdout.decode(errors='replace').strip()!r})")
    return same


def target_report(vorn, target, src, tmp, res, peaks, runs):
    """A foreign target's -c against x86-64's -c and against its gcc cross compiler."""
    t_c, x_c = res[f"{target} -c"], res["-c"]
    print(f"{target}: vorn -c {t_c:.3f} s, peak {mib(peaks.get(target + ' -c'))}, "
          f"{t_c / x_c:.2f}x x86-64's vorn -c")
    print(f"  target: within 1.5x x86-64's vorn -c: {'met' if t_c <= 1.5 * x_c else 'not met'}")
    cross = f"{target}-linux-gnu-gcc"
    if shutil.which(cross):
        t, _ = compare(f"{cross} -O0 -c", [cross, "-O0", "-w", "-c", "-o", os.path.join(tmp, "x.o"), src],
                       runs, t_c, peaks.get(target + " -c"))
        print(f"  target: 20x faster than {cross} -O0: {'met' if t_c * 20 <= t else 'not met'}")
    return output_check(vorn, src, tmp, target)


def scaling(vorn, lines, runs, tmp, targets):
    base_lines = max(10000, lines // 4)
    rows = []
    for factor in (1, 2, 4):
        _, t, _ = measure(vorn, base_lines * factor, runs, tmp, memory=False, targets=targets)
        rows.append((factor, base_lines * factor, t))
    print(f"scaling from {base_lines} lines, microseconds per line (median of {runs} runs)")
    print("  mode            " + "".join(f"{f}x{'':9s}" for f, _, _ in rows) + "4x/1x time")
    ok = True
    for name, _ in modes(targets):
        per_line = "".join(f"{t[name] / n * 1e6:<11.2f}" for _, n, t in rows)
        growth = rows[2][2][name] / rows[0][2][name]
        verdict = "ok" if growth <= SCALING_LIMIT else f"OVER {SCALING_LIMIT}x"
        ok = ok and growth <= SCALING_LIMIT
        print(f"  {name:14s}  {per_line}{growth:.2f}x {verdict}")
    return ok


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("vorn")
    ap.add_argument("--lines", type=int, default=100000)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--scaling", action="store_true")
    ap.add_argument("--cpu", action="store_true", help="time user+system CPU instead of wall clock (busy machines)")
    ap.add_argument("--targets", default="", help="foreign targets to time too, e.g. aarch64,riscv64")
    args = ap.parse_args()
    targets = [t for t in args.targets.split(",") if t]
    global USE_CPU
    USE_CPU = args.cpu
    vorn = os.path.abspath(args.vorn)
    if not os.access(vorn, os.X_OK):
        sys.exit(f"run.py: not an executable: {args.vorn}")
    status = 0
    with tempfile.TemporaryDirectory(prefix="vorn-bench-") as tmp:
        src, res, peaks = measure(vorn, args.lines, args.runs, tmp, memory=True, targets=targets)
        with open(src) as f:
            actual = sum(1 for _ in f)
        print(f"{actual} lines, median of {args.runs} runs ({'CPU' if USE_CPU else 'wall-clock'} time)")
        for name, _ in modes(targets):
            print(f"  vorn {name:17s} {res[name]:8.3f} s  peak {mib(peaks[name]):>9s}")
        out = os.path.join(tmp, "out")
        vorn_time, vorn_kib = res["-c"], peaks["-c"]
        others = {}
        for other, label, cmd in (("tcc", "tcc -c", ["tcc", "-c", "-o", out + ".t.o", src]),
                                  ("gcc", "gcc -O0 -c", ["gcc", "-O0", "-w", "-c", "-o", out + ".g.o", src])):
            if shutil.which(other):
                others[other] = compare(label, cmd, args.runs, vorn_time, vorn_kib)
        if "tcc" in others:
            t = others["tcc"][0]
            print(f"  target: vorn -c within 2x tcc's time: {'met' if vorn_time <= 2 * t else 'not met'}")
        if "gcc" in others:
            t, kib = others["gcc"]
            print(f"  target: vorn -c 20x faster than gcc -O0: {'met' if vorn_time * 20 <= t else 'not met'}")
            if vorn_kib and kib:
                print(f"  target: vorn -c under half gcc -O0's memory: {'met' if vorn_kib * 2 < kib else 'not met'}")
        if not output_check(vorn, src, tmp):
            status = 1
        for t in targets:
            if not target_report(vorn, t, src, tmp, res, peaks, args.runs):
                status = 1
        if args.scaling and not scaling(vorn, args.lines, args.runs, tmp, targets):
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
