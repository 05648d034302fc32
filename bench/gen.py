#!/usr/bin/env python3
"""Writes a large, deterministic C program inside vorn's accepted language.

usage: gen.py [--kind uniform|mixed] LINES > big.c      (LINES from 10000 to 400000)

--kind uniform (the default) repeats two function shapes: many small
functions (for, while and do loops, integer, unsigned and floating
arithmetic, structs through values and pointers, local arrays, switch, calls
between functions).

--kind mixed strings together many small, different programs, each with
its own names: recursion, string handling, sorting initialized global
arrays, linked lists in a static pool, bit twiddling on every unsigned
width, floating point, unions and enums, goto and nested loops, 2-D arrays,
nested structs copied by assignment, macros and static locals, 64-bit signed
division, arrays of pointers, a small bytecode interpreter, and random
expression trees. Sizes and constants vary from program to program, so
the figures are not tuned to one shape of code.

Either way main calls every function and prints a checksum, so the same
output from vorn's and gcc's builds shows that the benchmark measured real
compilation. The same kind and LINES always give the same program.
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


KINDS = {"uniform": uniform_program, "mixed": mixed_program}


def main():
    ap = argparse.ArgumentParser(description="Writes a large, deterministic C program for the benchmark.")
    ap.add_argument("lines", nargs="?", type=int, default=MIN_LINES)
    ap.add_argument("--kind", choices=sorted(KINDS), default="uniform")
    args = ap.parse_args()
    if not MIN_LINES <= args.lines <= MAX_LINES:
        sys.exit(f"gen.py: LINES must be from {MIN_LINES} to {MAX_LINES}")
    sys.stdout.write(KINDS[args.kind](args.lines))


if __name__ == "__main__":
    main()
