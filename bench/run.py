#!/usr/bin/env python3
"""Times vorn's stages on generated programs and compares with other compilers.

usage: run.py VORN [--lines 100000] [--runs 5] [--input uniform|mixed|both]
                   [--cpu] [--targets aarch64,riscv64]
       run.py VORN --scaling [--runs 7] [--cpu | --instructions] [--targets x86_64,aarch64,riscv64]
                   [--shapes ifs,switch,...] [--scale 1.0]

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
target against x86-64) is the median of the ratios taken round by round,
printed with their lowest and highest value so the spread shows. The
memory figures come from one run of each command under /usr/bin/time, made
before the rounds (it doubles as a warm-up).

--targets also times `-S` and `-c` with `--target T` for each foreign target
T, with the ratio of its `-c` to x86-64's `-c` and, when the cross compiler
T-linux-gnu-gcc is installed, of that compiler's `-O0 -c` to it; the program
built for T runs under qemu and must print the same checksum as gcc's.

--scaling runs instead the scaling check: every kind in bench/gen.py's table
(uniform, mixed and the shapes that each grow one construct) at 1x, 2x and
4x of its size (the 4x size is in the table; --scale multiplies it, --shapes
picks kinds), compiled with `vorn -c` for each target (all three unless
--targets names them), all in the same interleaved rounds (7 unless --runs
says otherwise: on a busy machine one round's ratio can be off by a third,
and the median of a few rounds by more than the limit leaves), together
with an empty program whose peak memory is the baseline. For each size it
reports the median time and peak memory (from /usr/bin/time) and the bytes
of the largest function, initializer or line (as written and after
preprocessing). A shape fails on a target when the median
4x/1x time ratio is over 4.6, or when at some size its peak memory above
the baseline is more than 50 times that largest unit, or (uniform at
400,000 lines) its peak is more than 10 times the source.

--cpu times user plus system CPU instead of wall-clock time, which is
steadier on a machine busy with other work. With --scaling, --instructions
counts the instructions of each run under valgrind instead (one round by
default; the counts do not vary, but the kernel's work, such as the page
faults of a growing peak, is not in them); the peak comes from a separate
plain run.

At the end a markdown summary is printed: of the ratios (and of the median
times and peak memory), one column per input; with --scaling, one row per
shape and target.

Exit status: 0, or 1 when a compiler fails, the two builds disagree, or
(with --scaling) a shape breaks the time or memory limit.
"""
import argparse
import os
import random
import re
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
COUNT_INSTRUCTIONS = False  # set by --instructions (--scaling only)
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


# The scaling run: every shape of bench/gen.py at 1x, 2x and 4x, `vorn -c` on each target.
MEMORY_PER_UNIT = 50  # peak memory above the baseline, per byte of the largest function, initializer or line
MEMORY_PER_SOURCE = 10  # peak memory per byte of source, for `bench/gen.py 400000`
DIRECTIVE = re.compile(r"^[ \t]*#(?:[^\n]*\\\n)*[^\n]*", re.M)
UNIT_TOKENS = re.compile(r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|/\*.*?\*/|//[^\n]*|[{};]', re.S)


def largest_declaration(text):
    """Bytes of the largest file-scope declaration (a function, an initialized object...) of C text."""
    text = DIRECTIVE.sub("", text)
    depth, start, largest = 0, 0, 0
    for m in UNIT_TOKENS.finditer(text):
        c = m.group()
        if c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
        if depth == 0 and c in ("}", ";"):
            largest = max(largest, m.end() - start)
            start = m.end()
    return largest


def largest_unit(path, vorn):
    """Bytes of the largest function, initializer or line of a source: its lines and declarations
    as written and after preprocessing (by vorn -E: gcc's preprocessor takes minutes on a long
    chain of macros)."""
    with open(path, "rb") as f:
        raw = f.read()
    largest = max(max(len(line) for line in raw.split(b"\n")), largest_declaration(raw.decode(errors="replace")))
    p = subprocess.run([vorn, "-E", path], capture_output=True)
    if p.returncode != 0:
        sys.exit(f"failed: vorn -E {path}\n{p.stderr.decode(errors='replace')}")
    return max(largest, largest_declaration(p.stdout.decode(errors="replace")))


def measured(cmd):
    """(seconds, peak KiB) of one run, or the first lines of its error; seconds as with run_once.

    The peak comes from /usr/bin/time: a child's own peak counts the memory of the process it was
    forked from, and this script holds every generated program. The times come from wait4 on
    /usr/bin/time, whose figures include the compiler's and are finer than its printed ones."""
    with tempfile.TemporaryFile() as err, tempfile.NamedTemporaryFile("r") as peak:
        start = time.perf_counter()
        p = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", peak.name] + cmd, stdout=subprocess.DEVNULL,
                             stderr=err)
        _, status, use = os.wait4(p.pid, 0)
        wall = time.perf_counter() - start
        p.returncode = os.waitstatus_to_exitcode(status)
        if p.returncode != 0:
            err.seek(0)
            text = err.read().decode(errors="replace").strip().splitlines()[:3]
            return f"exit status {p.returncode}: " + " / ".join(text)
        kib = int(peak.read().split()[-1])
    if COUNT_INSTRUCTIONS:
        p = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + cmd,
                           capture_output=True, text=True)
        m = re.search(r"refs:\s*([\d,]+)", p.stderr)
        if p.returncode != 0 or not m:
            return f"under valgrind, exit status {p.returncode}"
        return int(m.group(1).replace(",", "")), kib
    return (use.ru_utime + use.ru_stime if USE_CPU else wall), kib


def time_kind():
    return "instructions" if COUNT_INSTRUCTIONS else "CPU time" if USE_CPU else "wall-clock time"


def work(v):
    """A time, or with --instructions a count."""
    return f"{v / 1e9:.2f} G" if COUNT_INSTRUCTIONS else seconds(v)


def scaling(vorn, runs, tmp, targets, shapes, scale):
    """Every shape at 1x, 2x, 4x on every target, interleaved; returns (ok, markdown rows)."""
    import gen  # bench/gen.py, next to this script (main puts it on the path)
    plan = []  # (shape, target, factor, n, source, source bytes, largest unit bytes)
    base_src = os.path.join(tmp, "empty.c")
    with open(base_src, "w") as f:
        f.write("int main(void) { return 0; }\n")
    for name, generator, n4, what in gen.SHAPES:
        if shapes and name not in shapes:
            continue
        low = gen.MIN_LINES if name in gen.SIZED_BY_LINES else 1
        for factor in (1, 2, 4):
            n = max(low, round(n4 * scale) * factor // 4)
            src = os.path.join(tmp, f"{name}{n}.c")
            with open(src, "w") as f:
                f.write(generator(n))
            size, unit = os.path.getsize(src), largest_unit(src, vorn)
            plan += [(name, t, factor, n, src, size, unit) for t in targets]
    cmds = [(("baseline", t, 0), [vorn, "--target", t, "-c", "-o", os.path.join(tmp, f"empty-{t}.o"), base_src])
            for t in targets]
    cmds += [((name, t, factor), [vorn, "--target", t, "-c", "-o", os.path.join(tmp, f"{name}-{factor}-{t}.o"), src])
             for name, t, factor, n, src, size, unit in plan]
    samples, broken = {key: [] for key, _ in cmds}, {}
    for r in range(runs):
        print(f"scaling: round {r + 1} of {runs}", file=sys.stderr, flush=True)
        order = list(cmds)
        random.Random(r).shuffle(order)
        for key, cmd in order:
            if key[:2] in broken:
                continue
            got = measured(cmd)
            if isinstance(got, str):
                broken[key[:2]] = f"`{' '.join(cmd[1:])}`: {got}"
            else:
                samples[key].append(got)
    print(f"scaling: `vorn -c` on every shape at 1x, 2x and 4x, {rounds(runs)}, median {time_kind()} and peak "
          f"memory;\nmemory bound: peak above the empty program's at most {MEMORY_PER_UNIT}x the largest function, "
          f"initializer or line (and at most {MEMORY_PER_SOURCE}x the source for `gen.py 400000`)")
    base = {t: statistics.median(kib for _, kib in samples[("baseline", t, 0)]) for t in targets
            if samples[("baseline", t, 0)]}
    print("  baseline: " + ", ".join(f"{t} {mib(base[t])}" for t in base))
    print(f"  {'shape':8s} {'target':8s} {'N':>9s} {'source':>9s} {'largest':>9s} {'time':>9s} {'peak':>9s}"
          f" {'above base / largest':>21s}")
    ok, rows, seen = True, [], []
    for name, t, factor, n, src, size, unit in plan:
        if (name, t) not in seen:
            seen.append((name, t))
    for name, t in seen:
        mine = [p for p in plan if p[:2] == (name, t)]
        if (name, t) in broken or t not in base:
            ok = False
            why = broken.get((name, t), "the empty program failed")
            print(f"  {name:8s} {t:8s} FAILED {why}")
            rows.append((name, t, [(p[3], p[6], None) for p in mine], None, None, f"FAILED {why}"))
            continue
        worst, problems, stats = 0.0, [], []
        for _, _, factor, n, src, size, unit in mine:
            runs_here = samples[(name, t, factor)]
            secs = statistics.median(s for s, _ in runs_here)
            peak = statistics.median(k for _, k in runs_here)
            per_unit = (peak - base[t]) * 1024 / unit
            worst = max(worst, per_unit)
            extra = ""
            if name == "uniform" and n == gen.MAX_LINES:
                per_source = peak * 1024 / size
                extra = f"  peak / source {per_source:.1f}x"
                if per_source > MEMORY_PER_SOURCE:
                    problems.append(f"peak {per_source:.1f}x the source at {n} lines")
            stats.append((n, unit, peak))
            print(f"  {name:8s} {t:8s} {n:>9d} {size / 1e6:>7.2f}MB {unit / 1e3:>7.1f}kB {work(secs):>9s}"
                  f" {mib(peak):>9s} {per_unit:>20.1f}x{extra}")
        grew = [a / b for (a, _), (b, _) in zip(samples[(name, t, 4)], samples[(name, t, 1)])]
        r = (statistics.median(grew), min(grew), max(grew))
        if r[0] > SCALING_LIMIT:
            problems.insert(0, f"{'instructions' if COUNT_INSTRUCTIONS else 'time'} grew {r[0]:.2f}x")
        if worst > MEMORY_PER_UNIT:
            problems.append(f"memory {worst:.0f}x the largest unit")
        ok = ok and not problems
        verdict_text = "ok" if not problems else "OVER: " + ", ".join(problems)
        print(f"  {name:8s} {t:8s} time 4x/1x {show(r)}, memory above base / largest unit at most {worst:.1f}x:"
              f" {verdict_text}")
        rows.append((name, t, stats, r, worst, verdict_text))
    return ok, rows


def scaling_markdown(rows, runs):
    print(f"\nsummary of the scaling run ({rounds(runs)}, median {time_kind()}; time ratio: median of the "
          "round-by-round ratios, lowest-highest in brackets; memory: peak above the empty program's "
          "per byte of the largest function, initializer or line, the worst of the three sizes)\n")
    print("| shape | N at 1x / 4x | target | time 4x/1x | peak at 4x | largest at 4x | memory / largest | verdict |")
    print("|---" * 8 + "|")
    for name, t, stats, r, worst, verdict_text in rows:
        (n1, _, _), (n4, unit, peak) = stats[0], stats[-1]
        if r is None:
            print(f"| {name} | {n1} / {n4} | {t} | | | | | {verdict_text} |")
            continue
        print(f"| {name} | {n1} / {n4} | {t} | {show(r)} | {mib(peak)} | {unit / 1e3:.1f} kB | {worst:.1f}x | "
              f"{verdict_text} |")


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
    ap.add_argument("--runs", type=int, help="interleaved rounds (default 5, with --scaling 7)")
    ap.add_argument("--input", choices=INPUTS + ("both",), default="both",
                    help="the generated program: gen.py --kind uniform, --kind mixed, or both (default)")
    ap.add_argument("--scaling", action="store_true",
                    help="instead, grow every shape of gen.py to 1x, 2x and 4x and check time and memory")
    ap.add_argument("--shapes", default="", help="with --scaling, only these shapes, e.g. ifs,switch")
    ap.add_argument("--scale", type=float, default=1.0, help="with --scaling, multiply every shape's size")
    ap.add_argument("--cpu", action="store_true", help="time user+system CPU instead of wall clock (busy machines)")
    ap.add_argument("--instructions", action="store_true",
                    help="with --scaling, count instructions under valgrind instead of timing (slow, steady)")
    ap.add_argument("--targets", help="foreign targets to time too, e.g. aarch64,riscv64 "
                    "(with --scaling: the targets, default x86_64,aarch64,riscv64)")
    args = ap.parse_args()
    global USE_CPU, COUNT_INSTRUCTIONS
    USE_CPU, COUNT_INSTRUCTIONS = args.cpu, args.instructions
    if args.instructions and not (args.scaling and shutil.which("valgrind")):
        sys.exit("run.py: --instructions goes with --scaling and needs valgrind")
    vorn = os.path.abspath(args.vorn)
    if not os.access(vorn, os.X_OK):
        sys.exit(f"run.py: not an executable: {args.vorn}")
    runs = args.runs if args.runs is not None else 1 if args.instructions else 7 if args.scaling else 5
    if runs < 1:
        sys.exit("run.py: --runs must be at least 1")
    if args.scaling:
        if not HAVE_TIME:
            sys.exit("run.py: --scaling takes peak memory from /usr/bin/time, which is not installed")
        sys.path.insert(0, HERE)
        import gen
        shapes = [s for s in args.shapes.split(",") if s]
        unknown = [s for s in shapes if s not in gen.KINDS]
        if unknown or args.scale <= 0:
            sys.exit(f"run.py: no such shape: {', '.join(unknown)}" if unknown else "run.py: --scale must be positive")
        targets = [t for t in (args.targets or "x86_64,aarch64,riscv64").split(",") if t]
        with tempfile.TemporaryDirectory(prefix="vorn-scaling-") as tmp:
            ok, rows = scaling(vorn, runs, tmp, targets, shapes, args.scale)
        scaling_markdown(rows, runs)
        return 0 if ok else 1
    targets = [t for t in (args.targets or "").split(",") if t]
    inputs = list(INPUTS) if args.input == "both" else [args.input]
    status, results = 0, {}
    with tempfile.TemporaryDirectory(prefix="vorn-bench-") as tmp:
        for kind in inputs:
            ok, ratios, rows = benchmark(vorn, kind, args.lines, runs, tmp, targets)
            status = status if ok else 1
            results[kind] = {"ratios": ratios, "rows": rows}
            print()
    markdown(inputs, results, args.lines, runs)
    return status


if __name__ == "__main__":
    sys.exit(main())
