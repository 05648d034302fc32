#!/usr/bin/env python3
"""Flat chains of any length: an else-if chain, a run of case labels on one
statement, a run of named labels among them, long sums, `->` chains, `?:`
chains, assignment chains, `&&`/`||` chains, a deep macro chain and struct
types reaching each other through pointers or holding each other by value
compile, run and print what C says on each target, and compiling (-c) a chain 4 times as long takes at
most 4.6 times the work: instructions counted by valgrind where it is
installed (steady on a busy machine), else CPU time, best of 3.

usage: chains.py VORN [--targets x86_64,aarch64,riscv64] [--scale F]
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import resource
import subprocess
import sys
import tempfile

RUNNERS = {"x86_64": [], "aarch64": ["qemu-aarch64"], "riscv64": ["qemu-riscv64"]}
PRE = "int printf(const char *fmt, ...);\n"


def else_if(n):
    body = "".join(f"  else if (x == {i}) return {i * 3};\n" for i in range(1, n))
    src = (PRE + "int f(int x) {\n  if (x == 0) return 0;\n" + body + "  else return -1;\n}\n"
           f'int main(void) {{ printf("%d %d %d\\n", f(5), f({n - 1}), f(-4)); return 0; }}\n')
    return src, f"15 {3 * (n - 1)} -1\n"


def case_labels(n):
    labels = " ".join(f"case {i}:" for i in range(n))
    src = (PRE + f"int f(int x) {{ switch (x) {{ {labels} return 7; default: return 1; }} }}\n"
           f'int main(void) {{ printf("%d %d %d\\n", f(0), f({n - 1}), f({n})); return 0; }}\n')
    return src, "7 7 1\n"


def label_run(n):
    labels = " ".join(f"L{i}:" if i % 100 else f"case {i // 100}: L{i}:" for i in range(n))
    src = (PRE + f"int f(int x) {{ int a = 0; switch (x) {{ {labels} a += x + 1; if (a < 10) goto L{n // 2}; break;"
           " default: a = -1; } return a; }\n"
           f'int main(void) {{ printf("%d %d %d\\n", f(0), f({n // 100 - 1}), f(-3)); return 0; }}\n')
    return src, f"10 {n // 100} -1\n"


def sum_terms(n):
    terms = " + ".join("a" for _ in range(n))
    src = PRE + f'int main(void) {{ int a = 3; long s = {terms}; printf("%ld\\n", s); return 0; }}\n'
    return src, f"{3 * n}\n"


def arrow_chain(n):
    src = (PRE + "struct N { struct N *next; int v; };\n"
           "int main(void) { struct N a, b; a.next = &b; b.next = &a; a.v = 1; b.v = 2;\n"
           f'  printf("%d\\n", a.next{"->next" * n}->v); return 0; }}\n')
    return src, f"{1 if n % 2 else 2}\n"


def logical(n):
    ands = " && ".join("a" for _ in range(n))
    ors = " || ".join("b" for _ in range(n))
    src = (PRE + f"int main(void) {{ int a = 1, b = 0; int s = {ands}; int t = {ors};\n"
           f"  if ({ors} || a) t += 10;\n"
           f'  printf("%d %d\\n", s, t); return 0; }}\n')
    return src, "1 10\n"


def conditional(n):
    """c1 ? a : c2 ? b : ... in code, and as a constant whose one unsigned arm
    makes the whole chain unsigned."""
    arms = "".join(f"x == {i} ? {i * 3} : " for i in range(n))
    consts = "".join(f"{i} == {n - 2} ? -{i} : " for i in range(n))
    src = (PRE + f"int f(int x) {{ return {arms}-1; }}\nlong g = {consts}0u;\n"
           f'int main(void) {{ printf("%d %d %d %ld\\n", f(5), f({n - 1}), f(-4), g); return 0; }}\n')
    return src, f"15 {3 * (n - 1)} -1 {2 ** 32 - (n - 2)}\n"


def assignments(n):
    """a = v[0] = v[1] = ... = 3, and a chain of += whose sums build up."""
    targets = " = ".join(f"v[{i}]" for i in range(n))
    adds = " += ".join(f"w[{i}]" for i in range(n))
    src = (PRE + f"int v[{n}]; long w[{n}];\n"
           f"int main(void) {{ int a; a = {targets} = 3; long b = {adds} += 2;\n"
           f"  long s = 0; for (int i = 0; i < {n}; i++) s += v[i];\n"
           f'  printf("%d %ld %ld\\n", a, s, b); return 0; }}\n')
    return src, f"3 {3 * n} 2\n"


def macro_chain(n):
    """Each level of a chain of macros also calls one macro that every level calls."""
    levels = "".join(f"#define M{i}(x) M{i + 1}(x) + A(1)\n" for i in range(n - 1))
    src = (PRE + "#define A(x) (x)\n" + levels + f"#define M{n - 1}(x) (x)\n"
           'int main(void) { printf("%d\\n", M0(1)); return 0; }\n')
    return src, f"{n}\n"


def redefined(n):
    """One name defined and undefined again and again, beside names that stay."""
    src = PRE + "".join(f"#define K{i} {i}\n#define V {i}\n#undef V\n" for i in range(0, n, 64))
    src += "".join(f"#define V {i}\n#undef V\n" for i in range(n))
    src += f'#define V {n}\nint main(void) {{ printf("%d %d\\n", V, K64); return 0; }}\n'
    return src, f"{n} 64\n"


def struct_web(n):
    """Struct types each pointing to the two before it (the first to itself):
    written out in full, the last one's type would double with every level."""
    types = "struct S0 { int v; struct S0 *p; struct S0 *q; };\nstruct S1 { int v; struct S0 *p; struct S0 *q; };\n"
    types += "".join(f"struct S{i} {{ int v; struct S{i - 1} *p; struct S{i - 2} *q; }};\n" for i in range(2, n))
    last, prev, prev2 = f"S{n - 1}", f"S{n - 2}", f"S{n - 3}"
    src = (PRE + types + f"struct {prev} b; struct {prev2} c;\n"
           f"int main(void) {{ struct {last} a; a.v = 1; a.p = &b; a.q = &c; b.v = 2; b.q = &c; c.v = 3;\n"
           f'  printf("%d %d %d %d\\n", a.p->v, a.q->v, a.p->q->v, (int)sizeof(struct {last})); return 0; }}\n')
    return src, "2 3 3 24\n"


def struct_by_value(n):
    """Struct types each holding the two before by value: their size is a
    Fibonacci number, and a walk of their members by path would double with
    every level."""
    types = "struct S0 { char c; };\nstruct S1 { char c; };\n"
    types += "".join(f"struct S{i} {{ struct S{i - 1} a; struct S{i - 2} b; }};\n" for i in range(2, n))
    sizes = [1, 1]
    while len(sizes) < n:
        sizes.append(sizes[-1] + sizes[-2])
    src = (PRE + types + f"struct S3 small;\n"
           f"int main(void) {{ small.a.a.c = 5; small.b.c = 6;\n"
           f'  printf("%ld %d %d\\n", (long)sizeof(struct S{n - 1}), small.a.a.c, small.b.c); return 0; }}\n')
    return src, f"{sizes[n - 1]} 5 6\n"


# (name, generator, length): each is also timed at a quarter of its length.
CASES = [
    ("else-if chain", else_if, 100000),
    ("case labels", case_labels, 2000),
    ("run of named and case labels", label_run, 100000),
    ("sum", sum_terms, 100000),
    ("-> chain", arrow_chain, 100000),
    ("?: chain", conditional, 100000),
    ("assignment chain", assignments, 100000),
    # Each && and || keeps a slot in the frame: 10,000 stays well within the stack.
    ("&& and || chains", logical, 10000),
    ("macro chain calling another macro", macro_chain, 32000),
    ("macro defined and undefined again", redefined, 100000),
    ("struct types through pointers", struct_web, 20000),
    ("struct types held by value", struct_by_value, 88),
]


def cost(cmd):
    """The work of one run: instructions under valgrind, else CPU seconds (best of 3)."""
    if shutil.which("valgrind"):
        p = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + cmd,
                           capture_output=True, text=True)
        m = re.search(r"refs:\s*([\d,]+)", p.stderr)
        return int(m.group(1).replace(",", "")) if m else None
    best = None
    for _ in range(3):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        subprocess.run(cmd, capture_output=True)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        t = after.ru_utime - before.ru_utime
        best = t if best is None else min(best, t)
    return best


def check(vorn, tmp, name, gen, length, target, timed):
    """Builds and runs one case on one target; returns a failure text or None."""
    src, expected = gen(length)
    base = os.path.join(tmp, f"{gen.__name__}-{target}")
    with open(base + ".c", "w") as f:
        f.write(src)
    with open(base + "-quarter.c", "w") as f:
        f.write(gen(length // 4)[0])
    p = subprocess.run([vorn, "--target", target, base + ".c", "-o", base], capture_output=True, text=True)
    if p.returncode != 0:
        return f"vorn exited {p.returncode}: {p.stderr[:300]}"
    run = subprocess.run(RUNNERS[target] + [base], capture_output=True, text=True, timeout=120)
    if run.stdout != expected or run.returncode != 0:
        return f"printed {run.stdout!r}, status {run.returncode}; expected {expected!r}"
    if timed:
        big = cost([vorn, "--target", target, "-c", base + ".c", "-o", base + ".o"])
        little = cost([vorn, "--target", target, "-c", base + "-quarter.c", "-o", base + "-quarter.o"])
        if big is None or little is None:
            return "could not measure the compile"
        if big > 4.6 * little:
            return f"compile work {big} at {length}, {little} at {length // 4}: more than 4.6 times"
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("vorn")
    ap.add_argument("--targets", default="x86_64")
    ap.add_argument("--scale", type=float, default=1.0, help="shrink the lengths, untimed (the sanitizer build)")
    args = ap.parse_args()
    vorn = os.path.abspath(args.vorn)
    timed = args.scale == 1.0
    targets = args.targets.split(",")
    failures = 0
    with tempfile.TemporaryDirectory() as tmp, concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
        jobs = [(name, target, pool.submit(check, vorn, tmp, name, gen, max(8, int(length * args.scale)), target, timed))
                for name, gen, length in CASES for target in targets]
        for name, target, job in jobs:
            problem = job.result()
            if problem:
                failures += 1
                print(f"FAIL {name} ({target}): {problem}")
            else:
                print(f"ok   {name} ({target})")
    print(f"{len(jobs) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
