#!/usr/bin/env python3
"""Writes a large, deterministic C program inside vorn's accepted language.

usage: gen.py [--kind KIND] N > big.c

--kind uniform (the default; N is the number of lines, 10,000 to 400,000)
repeats two function shapes: many small functions (for, while and do loops,
integer, unsigned and floating arithmetic, structs through values and
pointers, local arrays, switch, calls between functions).

--kind mixed (N lines, 10,000 to 400,000) strings together many small,
different programs, each with its own names: recursion, string handling,
sorting initialized global arrays, linked lists in a static pool, bit
twiddling on every unsigned width, floating point, unions and enums, goto
and nested loops, 2-D arrays, nested structs copied by assignment, macros
and static locals, 64-bit signed division, arrays of pointers, a small
bytecode interpreter, and random expression trees. Sizes and constants vary
from program to program, so the figures are not tuned to one shape of code.

The other kinds each grow one construct to N (at least 1), for the scaling
run of bench/run.py:
  ifs      one function of N statements `if (c > K) a += K;`
  switch   one switch of N cases
  array    a global array initializer of N elements
  line     N statements `a = a + 1;` on one line
  elseif   N functions, each an else-if chain of 249 branches
  macros   a chain of N function-like macros, each calling the next
  params   a #define with N parameters, each named in its body

Every program prints what it computed (a checksum for uniform and mixed),
so the same output from vorn's and gcc's builds shows that the benchmark
measured real compilation. The same kind and N always give the same program.
"""
import argparse
import random
import sys

from gen_mixed import mixed_program

HEADER = """int printf(const char *fmt, ...);

struct Acc {
  long total;
  int count;
  double mean;
};

static long mix(long a, long b) { return (a * 31 + b) % 1000003; }
"""

TEMPLATE = """
long work{n}(int seed) {{
  struct Acc acc;
  long x = seed + {a};
  int i;
  acc.total = 0;
  acc.count = 0;
  acc.mean = 0.0;
  for (i = 0; i < {loops}; i++) {{
    switch ((x + i) % 4) {{
      case 0: x = x * {b} + i; break;
      case 1: x = x - {c} * i; break;
      case 2: x = (x ^ {d}) + (i << 2); break;
      default: x = mix(x, i); break;
    }}
    if (x < 0) x = -x;
    x = x % 1000003;
    acc.total += x;
    acc.count++;
  }}
  acc.mean = (double)acc.total / acc.count;
  if (acc.mean > {e}.5) acc.total += {f};
  return mix(acc.total, {prev});
}}
"""

# Every other function: arrays, pointers to structs, unsigned wrap-around,
# while and do loops.
TEMPLATE_B = """
long work{n}(int seed) {{
  struct Acc acc;
  struct Acc *p = &acc;
  int buf[8];
  unsigned h = {a};
  int j = 0;
  p->total = seed;
  p->count = 0;
  while (j < 8) {{
    buf[j] = (seed * {b} + j * {c}) & 255;
    j++;
  }}
  do {{
    j--;
    h = h * 33u + (unsigned)buf[j];
    if (buf[j] > {d} % 256) p->count++;
  }} while (j > 0);
  p->total += (long)(h % 65521u) + p->count * {f};
  p->mean = p->total * 0.25;
  if (p->mean < {e}.0) p->total = mix(p->total, {loops});
  return mix(p->total, {prev});
}}
"""
MIN_LINES, MAX_LINES = 10000, 400000


def uniform_program(lines):
    rng = random.Random(lines)
    out = [HEADER]
    used = HEADER.count("\n") + 6  # the header and main's fixed lines
    n = 0
    while True:
        template = TEMPLATE_B if n % 2 else TEMPLATE
        cost = template.count("\n") + 1  # the function and its call in main
        if n > 0 and used + cost > lines:
            break
        prev = f"work{n - 1}(seed + 1)" if n % 50 and n > 0 else "seed"
        out.append(template.format(n=n, a=rng.randint(1, 999), b=rng.randint(2, 9), c=rng.randint(1, 99),
                                   d=rng.randint(1, 4095), e=rng.randint(100, 900), f=rng.randint(1, 99),
                                   loops=rng.randint(3, 12), prev=prev))
        used += cost
        n += 1
    count = n
    out.append("\nint main(void) {\n  long sum = 0;\n")
    for n in range(0, count, 1):
        out.append(f"  sum = mix(sum, work{n}({n % 17}));\n")
    out.append('  printf("checksum %ld\\n", sum);\n  return 0;\n}\n')
    return "".join(out)


# The scaling shapes: each grows one construct to n and prints what it computed.
PRE = "int printf(const char *fmt, ...);\n"
CHAIN = 249  # branches of each else-if chain in the elseif shape


def ifs_program(n):
    body = "".join(f"  if (c > {k}) a += {k};\n" for k in range(n))
    return (PRE + "long f(int c) {\n  long a = 0;\n" + body + "  return a;\n}\n"
            f'int main(void) {{ printf("%ld %ld %ld\\n", f(0), f({n // 2}), f({n})); return 0; }}\n')


def switch_program(n):
    cases = "".join(f"  case {k}: return {k * 7919 % 1000};\n" for k in range(n))
    return (PRE + "int f(int x) {\n  switch (x) {\n" + cases + "  default: return -1;\n  }\n}\n"
            "int main(void) {\n  long s = 0;\n  int x;\n"
            f"  for (x = -1; x <= {n}; x++) s = (s * 31 + f(x)) % 1000003;\n"
            '  printf("%ld\\n", s);\n  return 0;\n}\n')


def array_program(n):
    rows = [", ".join(str(k * 7919 % 1000) for k in range(i, min(i + 16, n))) for i in range(0, n, 16)]
    return (PRE + f"int t[{n}] = {{\n  " + ",\n  ".join(rows) + "\n};\n"
            "int main(void) {\n  long s = 0;\n  int i;\n"
            f"  for (i = 0; i < {n}; i++) s = (s * 31 + t[i]) % 1000003;\n"
            '  printf("%ld\\n", s);\n  return 0;\n}\n')


def line_program(n):
    return (PRE + "int f(int a) { " + "a = a + 1; " * n + "return a; }\n"
            'int main(void) { printf("%d\\n", f(0)); return 0; }\n')


def elseif_program(n):
    out = [PRE]
    for k in range(n):
        out.append(f"int f{k}(int x) {{\n  if (x == 0) return {k * 31 % 1000};\n")
        out.append("".join(f"  else if (x == {i}) return {(k * 31 + i * 7) % 1000};\n" for i in range(1, CHAIN)))
        out.append(f"  else return f{k - 1}(x - {CHAIN}) + 1;\n}}\n" if k else "  else return -1;\n}\n")
    # Each call walks down the functions, CHAIN values of x per function.
    out.append("int main(void) {\n  long s = 0;\n  int x;\n"
               f"  for (x = 0; x < {CHAIN * n + 3}; x += {CHAIN * n // 40 + 1}) s = (s * 31 + f{n - 1}(x)) % 1000003;\n"
               '  printf("%ld\\n", s);\n  return 0;\n}\n')
    return "".join(out)


def macros_program(n):
    defs = "".join(f"#define M{k}(x) M{k + 1}(x) + 1\n" for k in range(n - 1))
    return (PRE + defs + f"#define M{n - 1}(x) (x)\n"
            'int main(void) { printf("%d\\n", M0(1)); return 0; }\n')


def params_program(n):
    names = ", ".join(f"a{k}" for k in range(n))
    body = "".join((" - " if k % 2 else " + ") + f"a{k}" for k in range(1, n))
    args = ", ".join(str(k % 10) for k in range(n))
    return (PRE + f"#define P({names}) (a0{body})\n"
            f'int main(void) {{ printf("%d\\n", P({args})); return 0; }}\n')


# Every kind: (name, generator, N at 4x in `bench/run.py --scaling`, what grows with N).
SHAPES = [
    ("uniform", uniform_program, 400000, "lines of small functions"),
    ("mixed", mixed_program, 400000, "lines of small, different programs"),
    ("ifs", ifs_program, 128000, "`if (c > K) a += K;` in one function"),
    ("switch", switch_program, 128000, "cases of one switch"),
    ("array", array_program, 1600000, "elements of one global array initializer"),
    ("line", line_program, 320000, "`a = a + 1;` on one line"),
    ("elseif", elseif_program, 3200, "functions of 249-branch else-if chains"),
    ("macros", macros_program, 128000, "function-like macros, each calling the next"),
    ("params", params_program, 128000, "parameters of one #define, each named in its body"),
]
KINDS = {name: gen for name, gen, _, _ in SHAPES}
SIZED_BY_LINES = ("uniform", "mixed")


def main():
    ap = argparse.ArgumentParser(description="Writes a large, deterministic C program for the benchmark.")
    ap.add_argument("n", nargs="?", type=int, default=MIN_LINES, help="lines (uniform, mixed) or the construct's size")
    ap.add_argument("--kind", choices=sorted(KINDS), default="uniform")
    args = ap.parse_args()
    if args.kind in SIZED_BY_LINES and not MIN_LINES <= args.n <= MAX_LINES:
        sys.exit(f"gen.py: LINES must be from {MIN_LINES} to {MAX_LINES}")
    if args.n < 1:
        sys.exit("gen.py: N must be at least 1")
    sys.stdout.write(KINDS[args.kind](args.n))


if __name__ == "__main__":
    main()
