#!/usr/bin/env python3
"""Smoke test of the benchmark's programs: every kind of bench/gen.py at a
small size is compiled by `vorn -c` for x86-64, linked, run, and must print
what gcc's build prints; bench/run.py's measure of the largest function,
initializer or line (the unit of its memory bound) counts what it should;
and a file of many functions, each compiled on its own, peaks within its
size on every target (neither the source nor its preprocessed text is held
whole, and what a finished function leaves behind, such as its local labels
in the assembler, is let go); and one function on
a very long line peaks within bench/run.py's bound per byte of the line.

usage: bench_shapes.py VORN
"""
import concurrent.futures
import os
import subprocess
import sys
import tempfile

BENCH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench")
sys.path.insert(0, BENCH)
import gen  # noqa: E402
import run  # noqa: E402

# Small sizes, in lines for uniform and mixed.
SIZES = {"uniform": 2000, "mixed": 2000, "elseif": 3}
SMALL = 40


def check(vorn, tmp, name, generator):
    """A failure text, or None."""
    n = SIZES.get(name, SMALL)
    src = os.path.join(tmp, name + ".c")
    with open(src, "w") as f:
        f.write(generator(n))
    obj, exe_v, exe_g = (os.path.join(tmp, name + suffix) for suffix in (".o", ".v", ".g"))
    p = subprocess.run([vorn, "--target", "x86_64", "-c", "-o", obj, src], capture_output=True, text=True)
    if p.returncode != 0:
        return f"vorn -c exited {p.returncode}: {p.stderr[:300]}"
    subprocess.run(["gcc", "-o", exe_v, obj], check=True)
    subprocess.run(["gcc", "-w", "-o", exe_g, src], check=True)
    rv = subprocess.run([exe_v], capture_output=True, text=True, timeout=60)
    rg = subprocess.run([exe_g], capture_output=True, text=True, timeout=60)
    if (rv.stdout, rv.returncode) != (rg.stdout, rg.returncode) or not rg.stdout:
        return f"vorn's build printed {rv.stdout!r} (status {rv.returncode}), gcc's {rg.stdout!r}"
    return None


def unit_checks(vorn, tmp):
    """The largest unit: a declaration as written, a line, and a function after its macros expand."""
    decl = "int t[8] = { 1,\n 2, 3, 4, 5, 6, 7, 8 }"
    line = "#define LONG_LINE_OF_A_DEFINE_THAT_IS_NOT_A_DECLARATION 1"
    cases = [
        ("int a;\nint f(void) { return 1; }\n" + decl + ";\n", len(decl) + 1),  # with the newline before it
        (line + "\nint b;\n", len(line)),
        # 32 bytes as written, 16 terms once expanded.
        ("#define S(x) x + x + x + x\nint f(void) { return S(S(1)); }\n", None),
    ]
    problems = []
    for text, want in cases:
        path = os.path.join(tmp, "unit.c")
        with open(path, "w") as f:
            f.write(text)
        got = run.largest_unit(path, vorn)
        if got != want if want is not None else got < 16 * len("1 + "):
            problems.append(f"largest unit of {text!r}: {got}, expected {want or 'the expanded function'}")
    return problems


# Many functions of long else-if chains (13 MB): peak memory above the empty
# program's at most this many times the source. Holding the source and its
# preprocessed text is over two; keeping each function's labels is over 7.
MANY_FUNCTIONS, MANY_FUNCTIONS_BOUND = 1600, 1


# One function of this many statements on one line (0.9 and 3.5 MB): peak
# memory above the empty program's within bench/run.py's bound per byte of
# the line, which takes the function's freed tree given back to the system
# before its code is made (kept in the heap, it is over 70 times; the
# shorter line's tree lies in the heap's first area, which gave nothing back
# while freed pages waited for a delay to pass, at 53 times). The memory
# taken is alike on the three targets: one is measured.
LINE_STATEMENTS = (80000, 320000)

# A chain of 128,000 function-like macros (4.1 MB), preprocessed only: peak
# memory above the empty program's at most this many times the source.
# The source, the macro table and each level's hide set take about five;
# keeping a pending rescan per level took over eight.
MACRO_CHAIN, MACRO_CHAIN_BOUND = 128000, 7


def memory_checks(vorn, tmp):
    """Failure texts of the memory bounds; none where peaks cannot be measured."""
    if os.environ.get("VORN_SANITIZED") or not run.HAVE_TIME:
        return []
    src, empty = (os.path.join(tmp, name) for name in ("many.c", "empty.c"))
    lines = [os.path.join(tmp, f"line{n}.c") for n in LINE_STATEMENTS]
    with open(empty, "w") as f:
        f.write("int main(void) { return 0; }\n")
    problems = macro_chain_check(vorn, tmp, empty)
    with open(src, "w") as f:
        f.write(gen.elseif_program(MANY_FUNCTIONS))
    for n, line in zip(LINE_STATEMENTS, lines):
        with open(line, "w") as f:
            f.write(gen.line_program(n))
    size = os.path.getsize(src)
    for target in ("x86_64", "aarch64", "riscv64"):
        obj = os.path.join(tmp, "many_" + target + ".o")
        base = run.peak_kib([vorn, "--target", target, "-c", "-o", obj, empty])
        peak = run.peak_kib([vorn, "--target", target, "-c", "-o", obj, src])
        above = (peak - base) * 1024
        if above > MANY_FUNCTIONS_BOUND * size:
            problems.append(f"{MANY_FUNCTIONS} else-if functions on {target}: {above / size:.1f} times the "
                            f"source above the empty program's peak, more than {MANY_FUNCTIONS_BOUND}")
        for n, line in zip(LINE_STATEMENTS, lines) if target == "x86_64" else ():
            unit = run.largest_unit(line, vorn)
            above = (run.peak_kib([vorn, "--target", target, "-c", "-o", obj, line]) - base) * 1024
            if above > run.MEMORY_PER_UNIT * unit:
                problems.append(f"a line of {n} statements on {target}: {above / unit:.1f} times the "
                                f"line above the empty program's peak, more than {run.MEMORY_PER_UNIT}")
    return problems


def macro_chain_check(vorn, tmp, empty):
    src = os.path.join(tmp, "chain.c")
    with open(src, "w") as f:
        f.write(gen.macros_program(MACRO_CHAIN))
    out = os.path.join(tmp, "chain.i")
    base = run.peak_kib([vorn, "-E", "-o", out, empty])
    above = (run.peak_kib([vorn, "-E", "-o", out, src]) - base) * 1024
    size = os.path.getsize(src)
    if above > MACRO_CHAIN_BOUND * size:
        return [f"a chain of {MACRO_CHAIN} macros, preprocessed: {above / size:.1f} times the source above the "
                f"empty program's peak, more than {MACRO_CHAIN_BOUND}"]
    return []


def main():
    vorn = os.path.abspath(sys.argv[1])
    failures = 0
    with tempfile.TemporaryDirectory() as tmp, concurrent.futures.ThreadPoolExecutor(4) as pool:
        jobs = [(name, pool.submit(check, vorn, tmp, name, generator)) for name, generator, _, _ in gen.SHAPES]
        for name, job in jobs:
            problem = job.result()
            failures += problem is not None
            print(f"FAIL {name}: {problem}" if problem else f"ok   {name}")
        for problem in unit_checks(vorn, tmp) + memory_checks(vorn, tmp):
            failures += 1
            print(f"FAIL {problem}")
    print(f"{failures} failure{'' if failures == 1 else 's'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
