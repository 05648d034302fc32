#!/usr/bin/env python3
"""Times vorn's stages on generated programs and compares with other compilers.

usage: run.py VORN [--lines 100000] [--runs 5] [--input uniform|mixed|both]
                   [--scaling] [--cpu] [--targets aarch64,riscv64]

For each input (bench/gen.py --kind uniform, --kind mixed, or both; both by
default) it times whole runs of `vorn -E`, `--parse-only`, `--emit-ir -O0`,
`--emit-ir -O1`, `-S` and `-c` (so each stage's share can be read off the
differences) and, when installed, `tcc -c` and `gcc -O0 -c` on the same
file, with the peak memory of each (from /usr/bin/time -v). It also links
the program with vorn and with gcc and checks that both print the same
checksum.

The commands compared are interleaved: there are --runs rounds, each runs
every command once in its own shuffled order (the same order for the same
round number), so a slow spell of the machine falls on all of them alike
instead of on one command timed in a block. Each command's time is the
median over the rounds; each ratio (vorn against tcc and gcc -O0, a foreign
target against x86-64, 4x against 1x) is the median of the ratios taken
round by round, printed with their lowest and highest value so the spread
shows. The memory figures come from one run of each command under
/usr/bin/time, made before the rounds (it doubles as a warm-up).

--targets also times `-S` and `-c` with `--target T` for each foreign target
T, with the ratio of its `-c` to x86-64's `-c` and, when the cross compiler
T-linux-gnu-gcc is installed, of that compiler's `-O0 -c` to it; the program
built for T runs under qemu and must print the same checksum as gcc's.

--scaling times every mode (with --targets, each target's too) at 1x, 2x and
4x of a quarter of --lines (at least 10,000 lines), all interleaved in the
same rounds, and reports the time per line and the 4x/1x ratio: the median
4x/1x ratio must be at most 4.6.

--cpu times user plus system CPU instead of wall-clock time, which is
steadier on a machine busy with other work.

At the end a markdown summary of the ratios (and of the median times and
peak memory) is printed, one column per input.

Exit status: 0, or 1 when a compiler fails, the two builds disagree, or
(with --scaling) a mode grows faster than the limit.
"""
import argparse
import os
import random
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
INPUTS = ("uniform", "mixed")
SCALING_LIMIT = 4.6
USE_CPU = False  # set by --cpu
HAVE_TIME = os.access("/usr/bin/time", os.X_OK)


def fail(cmd, p):
    sys.exit(f"failed: {' '.join(cmd)}\n{p.stderr.decode(errors='replace')}")


def run_once(cmd):
    """Wall-clock seconds of one run (CPU seconds with --cpu)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    p = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if p.returncode != 0:
        fail(cmd, p)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime) if USE_CPU else wall


def peak_kib(cmd):
    """Peak memory of one run; without /usr/bin/time the run is only a warm-up."""
    if not HAVE_TIME:
        run_once(cmd)
        return None
    p = subprocess.run(["/usr/bin/time", "-v"] + cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if p.returncode != 0:
        run_once(cmd)  # reports the failure without the lines of /usr/bin/time
        fail(cmd, p)
    for line in p.stderr.decode(errors="replace").splitlines():
        if "Maximum resident set size" in line:
            return int(line.split(":")[1])
    return None


def interleaved(cmds, runs):
    """Seconds of each command, one per round; every round runs them all in a shuffled order."""
    samples = {name: [] for name, _ in cmds}
    for r in range(runs):
        order = list(cmds)
        random.Random(r).shuffle(order)
        for name, cmd in order:
            samples[name].append(run_once(cmd))
    return samples


def ratio(samples, num, den):
    """(median, lowest, highest) of the round-by-round ratios num/den."""
    rs = [a / b for a, b in zip(samples[num], samples[den])]
    return statistics.median(rs), min(rs), max(rs)


def rounds(runs):
    return f"{runs} interleaved round{'s' if runs > 1 else ''}"


def show(r):
    return f"{r[0]:.2f}x ({r[1]:.2f}-{r[2]:.2f})"


def seconds(t):
    return f"{t:.2f} s" if t >= 1 else f"{t:.3f} s"


def mib(kib):
    return "?" if kib is None else f"{kib / 1024:.0f} MiB"


def generate(kind, lines, path):
    with open(path, "w") as f:
        subprocess.run([sys.executable, os.path.join(HERE, "gen.py"), "--kind", kind, str(lines)], stdout=f,
                       check=True)
    with open(path) as f:
        return sum(1 for _ in f)


def vorn_modes(targets):
    """The timed vorn modes: the x86-64 ones, then -S and -c for each foreign target."""
    extra = [(f"{t} {flag}", ["--target", t, flag, "-o", "{out}." + t + suffix])
             for t in targets for flag, suffix in (("-S", ".s"), ("-c", ".o"))]
    return MODES + extra


def shown(name):
    """A vorn mode as its command line reads, e.g. `vorn --target aarch64 -c`."""
    long = {"parse": "--parse-only", "ir -O0": "--emit-ir -O0", "ir -O1": "--emit-ir -O1"}
    if name in long or name in dict(MODES):
        return "vorn " + long.get(name, name)
    return "vorn --target " + name


def vorn_cmds(vorn, src, out, targets):
    return [(name, [vorn] + [a.format(out=out) for a in args] + [src]) for name, args in vorn_modes(targets)]


def other_cmds(src, out, targets):
    """tcc, gcc -O0 and the cross compilers of the targets, those that are installed."""
    cmds = []
    if shutil.which("tcc"):
        cmds.append(("tcc -c", ["tcc", "-c", "-o", out + ".t.o", src]))
    for cc, label in [("gcc", "gcc")] + [(f"{t}-linux-gnu-gcc", t + "-gcc") for t in targets]:
        if shutil.which(cc):
            cmds.append((f"{cc} -O0 -c", [cc, "-O0", "-w", "-c", "-o", f"{out}.{label}.o", src]))
    return cmds


def output_check(vorn, src, tmp, target="x86_64"):
    """The builds by vorn and gcc must print the same checksum."""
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


def verdict(ok):
    return "met" if ok else "not met"


def benchmark(vorn, kind, lines, runs, tmp, targets):
    """One input's table; returns (ok, its ratios as (label, text), its (command, seconds, KiB) rows)."""
    src = os.path.join(tmp, f"{kind}{lines}.c")
    actual = generate(kind, lines, src)
    out = os.path.join(tmp, f"out-{kind}")
    cmds = vorn_cmds(vorn, src, out, targets) + other_cmds(src, out, targets)
    peaks = {name: peak_kib(cmd) for name, cmd in cmds}
    samples = interleaved(cmds, runs)
    med = {name: statistics.median(ts) for name, ts in samples.items()}
    print(f"input {kind}: {actual} lines, {rounds(runs)}, "
          f"median {'CPU' if USE_CPU else 'wall-clock'} time")
    rows = []
    for name, _ in cmds:
        label = shown(name) if name in dict(vorn_modes(targets)) else name
        rows.append((label, med[name], peaks[name]))
        print(f"  {label:30s} {med[name]:8.3f} s  peak {mib(peaks[name]):>9s}")

    ratios = []

    def note(label, r, target):
        ratios.append((label, show(r) if isinstance(r, tuple) else r))
        print(f"  {label:66s} {show(r) if isinstance(r, tuple) else r:22s} {target}")

    print("ratios (median of the round-by-round ratios, lowest-highest):")
    if "tcc -c" in samples:
        r = ratio(samples, "-c", "tcc -c")
        note("`vorn -c` time / `tcc -c`", r, f"target within 2x: {verdict(r[0] <= 2)}")
    if "gcc -O0 -c" in samples:
        r = ratio(samples, "gcc -O0 -c", "-c")
        note("`gcc -O0 -c` time / `vorn -c`", r, f"target at least 20x: {verdict(r[0] >= 20)}")
        if peaks["-c"] and peaks["gcc -O0 -c"]:
            m = peaks["-c"] / peaks["gcc -O0 -c"]
            note("`vorn -c` peak memory / `gcc -O0 -c`", f"{m:.2f}x", f"target under 0.5x: {verdict(m < 0.5)}")
    for t in targets:
        r = ratio(samples, f"{t} -c", "-c")
        note(f"`vorn --target {t} -c` time / x86-64 `vorn -c`", r, f"target within 1.5x: {verdict(r[0] <= 1.5)}")
        cross = f"{t}-linux-gnu-gcc -O0 -c"
        if cross in samples:
            r = ratio(samples, cross, f"{t} -c")
            note(f"`{cross}` time / `vorn --target {t} -c`", r, f"target at least 20x: {verdict(r[0] >= 20)}")
    ok = output_check(vorn, src, tmp)
    for t in targets:
        ok = output_check(vorn, src, tmp, t) and ok
    return ok, ratios, rows


def scaling(vorn, kind, lines, runs, tmp, targets):
    """The 4x/1x growth of every mode; returns (ok, ratios as (label, text))."""
    base = max(10000, lines // 4)
    sizes, cmds = [], []
    for factor in (1, 2, 4):
        src = os.path.join(tmp, f"{kind}-scale{factor}.c")
        sizes.append((factor, generate(kind, base * factor, src)))
        out = os.path.join(tmp, f"out-{kind}-{factor}")
        cmds += [(f"{name} @{factor}", cmd) for name, cmd in vorn_cmds(vorn, src, out, targets)]
    for _, cmd in cmds:  # warm-up
        run_once(cmd)
    samples = interleaved(cmds, runs)
    print(f"scaling of input {kind} from {sizes[0][1]} lines, microseconds per line "
          f"(median of {rounds(runs)})")
    print("  mode            " + "".join(f"{f}x{'':9s}" for f, _ in sizes) + "4x/1x time (lowest-highest)")
    ok, ratios, worst = True, [], None
    for name, _ in vorn_modes(targets):
        per_line = "".join(f"{statistics.median(samples[f'{name} @{f}']) / n * 1e6:<11.2f}" for f, n in sizes)
        r = ratio(samples, f"{name} @4", f"{name} @1")
        good = r[0] <= SCALING_LIMIT
        ok = ok and good
        print(f"  {name:14s}  {per_line}{show(r)} {'ok' if good else f'OVER {SCALING_LIMIT}x'}")
        if name.endswith("-c"):
            ratios.append((f"`{shown(name)}` time at 4x / at 1x the lines", show(r)))
        if worst is None or r[0] > worst[1][0]:
            worst = (name, r)
    ratios.append(("slowest-growing mode, time at 4x / at 1x the lines", f"{show(worst[1])} `{shown(worst[0])}`"))
    return ok, ratios


def markdown(inputs, results, lines, runs):
    """The summary for the README: ratios, then medians and peaks, one column per input."""
    clock = "CPU" if USE_CPU else "wall-clock"
    print(f"\nsummary ({lines} lines asked, {rounds(runs)}, median {clock} time; "
          "ratios are medians of round-by-round ratios, lowest-highest in brackets)\n")
    labels = []
    for kind in inputs:
        labels += [label for label, _ in results[kind]["ratios"] if label not in labels]
    print("| ratio | " + " | ".join(f"{kind} input" for kind in inputs) + " |")
    print("|---" * (len(inputs) + 1) + "|")
    for label in labels:
        cells = [dict(results[kind]["ratios"]).get(label, "") for kind in inputs]
        print(f"| {label} | " + " | ".join(cells) + " |")
    print("\n| run | " + " | ".join(f"{kind}: {clock} | {kind}: peak memory" for kind in inputs) + " |")
    print("|---" * (2 * len(inputs) + 1) + "|")
    for i, (label, _, _) in enumerate(results[inputs[0]]["rows"]):
        cells = [f"{seconds(results[k]['rows'][i][1])} | {mib(results[k]['rows'][i][2])}" for k in inputs]
        print(f"| `{label}` | " + " | ".join(cells) + " |")


def main():
    ap = argparse.ArgumentParser(description="Times vorn against tcc and gcc on generated programs.")
    ap.add_argument("vorn")
    ap.add_argument("--lines", type=int, default=100000)
    ap.add_argument("--runs", type=int, default=5, help="interleaved rounds (default 5)")
    ap.add_argument("--input", choices=INPUTS + ("both",), default="both",
                    help="the generated program: gen.py --kind uniform, --kind mixed, or both (default)")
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
    if args.runs < 1:
        sys.exit("run.py: --runs must be at least 1")
    inputs = list(INPUTS) if args.input == "both" else [args.input]
    status, results = 0, {}
    with tempfile.TemporaryDirectory(prefix="vorn-bench-") as tmp:
        for kind in inputs:
            ok, ratios, rows = benchmark(vorn, kind, args.lines, args.runs, tmp, targets)
            if args.scaling:
                grew_ok, grew = scaling(vorn, kind, args.lines, args.runs, tmp, targets)
                ok, ratios = ok and grew_ok, ratios + grew
            status = status if ok else 1
            results[kind] = {"ratios": ratios, "rows": rows}
            print()
    markdown(inputs, results, args.lines, args.runs)
    return status


if __name__ == "__main__":
    sys.exit(main())
