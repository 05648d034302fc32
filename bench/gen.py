#!/usr/bin/env python3
"""Writes a large, deterministic C program inside vorn's accepted language.

usage: gen.py LINES > big.c

The program is made of many small functions (loops, integer and floating
arithmetic, structs, switch, calls between functions); main calls every one
and prints a checksum, so the same output from vorn's and gcc's builds shows
that the benchmark measured real compilation.
"""
import random
import sys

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
LINES_PER_FN = TEMPLATE.count("\n")


def main():
    lines = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
    rng = random.Random(lines)
    count = max(1, (lines - 40) // (LINES_PER_FN + 1))
    out = [HEADER]
    for n in range(count):
        prev = f"work{n - 1}(seed + 1)" if n % 50 and n > 0 else "seed"
        out.append(TEMPLATE.format(n=n, a=rng.randint(1, 999), b=rng.randint(2, 9), c=rng.randint(1, 99),
                                   d=rng.randint(1, 4095), e=rng.randint(100, 900), f=rng.randint(1, 99),
                                   loops=rng.randint(3, 12), prev=prev))
    out.append("\nint main(void) {\n  long sum = 0;\n")
    for n in range(0, count, 1):
        out.append(f"  sum = mix(sum, work{n}({n % 17}));\n")
    out.append('  printf("checksum %ld\\n", sum);\n  return 0;\n}\n')
    sys.stdout.write("".join(out))


if __name__ == "__main__":
    main()
