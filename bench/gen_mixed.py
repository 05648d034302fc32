"""The `mixed` input of bench/gen.py: many small, different C programs in one file.

Each program is a handful of functions and data named u<N>_... with an entry
`long unit<N>(int seed)`; main calls every entry and folds the results into
one checksum. The programs stay inside what vorn accepts (no function
pointers, designated initializers, compound literals, structs passed or
returned by value, inline or K&R lists) and avoid behaviour C leaves
undefined or to the implementation where the three targets could differ:
signed arithmetic stays in range, hashing is done on unsigned types, plain
char holds only values below 128 (it is unsigned on AArch64 and RISC-V),
and floating results are folded in only after truncation to integers.
"""
import random
from string import Template

HEADER = """int printf(const char *fmt, ...);
"""

WORDS = "abcdefghijklmnopqrstuvwxyz"


def fill(text, **kw):
    return Template(text).substitute(**kw)


def c_list(values):
    """Initializer items, eight to a line so the file reads like C written by hand."""
    rows = [", ".join(str(v) for v in values[i:i + 8]) for i in range(0, len(values), 8)]
    return ",\n  ".join(rows)


def recursion(n, rng):
    return fill("""
static long u${n}_fib(int k) { return k < 2 ? k : u${n}_fib(k - 1) + u${n}_fib(k - 2); }

static long u${n}_gcd(long a, long b) {
  while (b != 0) {
    long t = a % b;
    a = b;
    b = t;
  }
  return a;
}

static int u${n}_ack(int m, int k) {
  if (m == 0) return k + 1;
  if (k == 0) return u${n}_ack(m - 1, 1);
  return u${n}_ack(m - 1, u${n}_ack(m, k - 1));
}

long unit${n}(int seed) {
  long r = u${n}_fib($fib + seed % 3);
  r += u${n}_gcd($a + seed, $b) * 7;
  r += u${n}_ack(2, $ack);
  return r;
}
""", n=n, fib=rng.randint(8, 16), a=rng.randint(100, 99999), b=rng.randint(2, 9999), ack=rng.randint(1, 6))


def strings(n, rng):
    words = ['"' + "".join(rng.choice(WORDS) for _ in range(rng.randint(1, 8))) + '"'
             for _ in range(rng.randint(3, 9))]
    return fill("""
static const char *u${n}_words[] = {
  $words
};

static int u${n}_len(const char *s) {
  int k = 0;
  while (s[k]) k++;
  return k;
}

static int u${n}_cmp(const char *a, const char *b) {
  while (*a && *a == *b) {
    a++;
    b++;
  }
  return (unsigned char)*a - (unsigned char)*b;
}

long unit${n}(int seed) {
  char buf[80];
  int i, j, k = 0;
  unsigned long h = ${h}ul;
  for (i = 0; i < $count; i++) {
    const char *w = u${n}_words[(i + seed) % $count];
    for (j = 0; w[j] && k < 79; j++) buf[k++] = w[j];
    h = h * 131 + (unsigned long)u${n}_len(w);
    if (u${n}_cmp(w, u${n}_words[i]) < 0) h ^= $x;
  }
  buf[k] = '\\0';
  for (i = 0; i < k / 2; i++) {
    char c = buf[i];
    buf[i] = buf[k - 1 - i];
    buf[k - 1 - i] = c;
  }
  for (i = 0; i < k; i++) h = h * 31 + (unsigned char)buf[i];
  return (long)(h % 1000003ul);
}
""", n=n, words=c_list(words), count=len(words), h=rng.randint(1, 1 << 30), x=rng.randint(1, 65535))


def sorting(n, rng):
    size = rng.randint(6, 40)
    data = [rng.randint(-999, 999) for _ in range(size)]
    return fill("""
static int u${n}_data[$size] = {
  $data
};

static void u${n}_sort(int *a, int len) {
  int i, j;
  for (i = 1; i < len; i++) {
    int v = a[i];
    for (j = i - 1; j >= 0 && a[j] > v; j--) a[j + 1] = a[j];
    a[j + 1] = v;
  }
}

long unit${n}(int seed) {
  int copy[$size];
  int i;
  long r = 0;
  for (i = 0; i < $size; i++) copy[i] = u${n}_data[i] ^ seed;
  u${n}_sort(copy, $size);
  for (i = 0; i < $size; i++) r = (r * 7 + copy[i] * (i + 1)) % 1000003;
  return r;
}
""", n=n, size=size, data=c_list(data))


def linked_list(n, rng):
    return fill("""
struct u${n}_node {
  int value;
  struct u${n}_node *next;
};

static struct u${n}_node u${n}_pool[$size];

long unit${n}(int seed) {
  struct u${n}_node *head = 0;
  struct u${n}_node *prev = 0;
  int i;
  long r = 0;
  for (i = 0; i < $size; i++) {
    u${n}_pool[i].value = (i * $a + seed) % $m;
    u${n}_pool[i].next = head;
    head = &u${n}_pool[i];
  }
  while (head) {
    struct u${n}_node *after = head->next;
    head->next = prev;
    prev = head;
    head = after;
  }
  for (head = prev; head; head = head->next) {
    if (head->value % $k == 0) continue;
    r = (r * 3 + head->value) % 1000003;
  }
  return r;
}
""", n=n, size=rng.randint(4, 64), a=rng.randint(1, 999), m=rng.randint(10, 9999), k=rng.randint(2, 9))


def bits(n, rng):
    return fill("""
static unsigned u${n}_rotl(unsigned v, int s) { return (v << s) | (v >> (32 - s)); }

static int u${n}_pop(unsigned long v) {
  int c = 0;
  while (v) {
    v &= v - 1;
    c++;
  }
  return c;
}

long unit${n}(int seed) {
  unsigned v = ${a}u + (unsigned)seed;
  unsigned long w = ${b}ul;
  unsigned short s = $c;
  unsigned char b = $d;
  int i;
  for (i = 0; i < $loops; i++) {
    v = u${n}_rotl(v, i % 31 + 1) ^ ${x}u;
    w = (w >> $r1) ^ (w << $r2) ^ v;
    s = (unsigned short)(s * 3u + v);
    b = (unsigned char)(b + (v >> 24));
  }
  return u${n}_pop(w) * 1000L + (long)(v % 977u) + s + b;
}
""", n=n, a=rng.randint(1, 1 << 31), b=rng.randint(1, 1 << 62), c=rng.randint(0, 65535), d=rng.randint(0, 255),
                x=rng.randint(0, 1 << 31), loops=rng.randint(4, 40), r1=rng.randint(1, 13), r2=rng.randint(1, 13))


def floating(n, rng):
    return fill("""
static double u${n}_sqrt(double x) {
  double g = x / 2 + 1;
  int i;
  for (i = 0; i < 12; i++) g = (g + x / g) / 2;
  return g;
}

long unit${n}(int seed) {
  double acc = $a.25;
  float f = $b.5f;
  int i;
  for (i = 1; i <= $loops; i++) {
    acc += u${n}_sqrt(acc * i + seed);
    f = f * 0.5f + (float)i;
    if (acc > 1e6) acc = acc / $c;
  }
  return (long)(acc * 100.0) + (long)f;
}
""", n=n, a=rng.randint(0, 9999), b=rng.randint(0, 999), c=rng.randint(2, 9), loops=rng.randint(3, 20))


def unions_enums(n, rng):
    a = rng.randint(0, 50)
    return fill("""
typedef enum { U${n}_RED = $a, U${n}_GREEN, U${n}_BLUE = $b } u${n}_color;

typedef union {
  unsigned int word;
  unsigned char bytes[4];
  unsigned short halves[2];
} u${n}_pun;

long unit${n}(int seed) {
  u${n}_pun p;
  u${n}_color c = (seed & 1) ? U${n}_GREEN : U${n}_BLUE;
  long r = 0;
  int i;
  p.word = ${x}u + (unsigned)seed;
  for (i = 0; i < 4; i++) r = r * 257 + p.bytes[i];
  r += p.halves[1];
  switch (c) {
    case U${n}_RED: r += 1; break;
    case U${n}_GREEN: r += 2;
    /* fall through */
    case U${n}_BLUE: r += 3; break;
    default: r -= 1;
  }
  return r % 1000003 + (long)c;
}
""", n=n, a=a, b=a + rng.randint(2, 40), x=rng.randint(0, (1 << 32) - 1000))


def control(n, rng):
    return fill("""
long unit${n}(int seed) {
  int i, j;
  long r = $a;
  for (i = 0; i < $outer; i++) {
    for (j = 0; j < $inner; j++) {
      if ((i + j + seed) % $m == 0) continue;
      if (j > i + $k) break;
      r += (i & 1) ? i * j : i - j, r %= 1000003;
    }
    if (r > $lim) goto done;
  }
  r = -r;
done:
  return r < 0 ? -r : r;
}
""", n=n, a=rng.randint(0, 999), outer=rng.randint(3, 30), inner=rng.randint(3, 30), m=rng.randint(2, 7),
                k=rng.randint(0, 5), lim=rng.randint(100, 5000))


def matrix(n, rng):
    size = rng.randint(2, 6)
    rows = ["{" + ", ".join(str(rng.randint(-99, 99)) for _ in range(size)) + "}" for _ in range(size)]
    return fill("""
static int u${n}_m[$size][$size] = {
  $rows
};

long unit${n}(int seed) {
  long out[$size][$size];
  int i, j, k;
  long r = 0;
  for (i = 0; i < $size; i++)
    for (j = 0; j < $size; j++) {
      out[i][j] = 0;
      for (k = 0; k < $size; k++) out[i][j] += (long)u${n}_m[i][k] * (u${n}_m[k][j] + seed);
    }
  for (i = 0; i < $size; i++)
    for (j = 0; j < $size; j++) r = (r * 31 + out[i][j]) % 1000003;
  return r;
}
""", n=n, size=size, rows=",\n  ".join(rows))


def shapes(n, rng):
    return fill("""
struct u${n}_point {
  int x;
  int y;
};

struct u${n}_shape {
  struct u${n}_point pts[$p];
  int count;
  char tag;
};

static long u${n}_area(const struct u${n}_shape *s) {
  long a = 0;
  int i;
  for (i = 0; i < s->count; i++) {
    const struct u${n}_point *p = &s->pts[i];
    const struct u${n}_point *q = &s->pts[(i + 1) % s->count];
    a += (long)p->x * q->y - (long)q->x * p->y;
  }
  return a < 0 ? -a : a;
}

long unit${n}(int seed) {
  struct u${n}_shape s, t;
  struct u${n}_point *p, *end;
  long d = 0;
  int i;
  s.count = $p;
  s.tag = (char)('a' + seed % 26);
  for (i = 0; i < $p; i++) {
    s.pts[i].x = (i * $a + seed) % $m;
    s.pts[i].y = (i * i * $b) % $m;
  }
  t = s;
  t.pts[0].x += 1;
  for (p = t.pts, end = t.pts + t.count; p < end; p++) d += (end - p) * p->y;
  return u${n}_area(&s) * 3 + u${n}_area(&t) + t.tag + d;
}
""", n=n, p=rng.randint(3, 12), a=rng.randint(1, 999), b=rng.randint(1, 99), m=rng.randint(10, 9999))


def statics(n, rng):
    return fill("""
#define U${n}_SQ(v) ((v) * (v))
#define U${n}_MAX(a, b) ((a) > (b) ? (a) : (b))

static int u${n}_counter;

static int u${n}_next(void) {
  static int state = $a;
  state = (state * $b + $c) % $m;
  u${n}_counter++;
  return state;
}

long unit${n}(int seed) {
  long best = 0;
  int i;
  for (i = 0; i < $loops + seed % 4; i++) {
    int v = u${n}_next();
    best = U${n}_MAX(best, U${n}_SQ((long)v) % 10007);
  }
  return best + u${n}_counter;
}
""", n=n, a=rng.randint(0, 999), b=rng.randint(2, 99), c=rng.randint(1, 999), m=rng.randint(100, 9999),
                loops=rng.randint(3, 30))


def wide(n, rng):
    return fill("""
long unit${n}(int seed) {
  long long a = ${a}LL - seed;
  long b = -$b;
  unsigned long long h = ${h}ULL;
  short sh;
  signed char sc;
  int i;
  for (i = 0; i < $loops; i++) {
    a = a * $m % 1000000007LL;
    b = b / 3 - a % 7;
    h ^= (unsigned long long)a << (i % 40);
    h *= 1099511628211ULL;
  }
  sh = (short)(a & 0x7fff);
  sc = (signed char)(b & 0x7f);
  return (long)((h >> 20) % 1000003) + sh + sc + a / 8 % 1000 + b % 1000;
}
""", n=n, a=rng.randint(1, 10 ** 9), b=rng.randint(1, 10 ** 6), h=rng.randint(1, 1 << 63),
                m=rng.randint(2, 99), loops=rng.randint(3, 30))


def pointers(n, rng):
    return fill("""
static void u${n}_swap(int **a, int **b) {
  int *t = *a;
  *a = *b;
  *b = t;
}

long unit${n}(int seed) {
  int vals[$size];
  int *ptrs[$size];
  int i, j;
  long r = 0;
  for (i = 0; i < $size; i++) {
    vals[i] = (i * $a + seed) % $m;
    ptrs[i] = &vals[i];
  }
  for (i = 0; i < $size; i++)
    for (j = $size - 1; j > i; j--)
      if (*ptrs[j] < *ptrs[j - 1]) u${n}_swap(&ptrs[j], &ptrs[j - 1]);
  for (i = 0; i < $size; i++) r = (r * 13 + *ptrs[i] + (ptrs[i] - vals)) % 1000003;
  return r;
}
""", n=n, size=rng.randint(3, 24), a=rng.randint(1, 999), m=rng.randint(10, 999))


def interpreter(n, rng):
    code = []
    for _ in range(rng.randint(10, 40)):
        op = rng.randint(0, 5)
        code.append(op)
        if op == 3:
            code.append(rng.randint(0, 255))
    return fill("""
static const unsigned char u${n}_code[] = {
  $code
};

long unit${n}(int seed) {
  long stack[16];
  int sp = 0, pc = 0;
  long acc = seed + $a;
  while (pc < (int)sizeof(u${n}_code)) {
    switch (u${n}_code[pc++]) {
      case 0:
        if (sp < 16) stack[sp++] = acc;
        break;
      case 1:
        if (sp > 0) acc += stack[--sp];
        break;
      case 2: acc = acc * $k % 100003; break;
      case 3: acc -= u${n}_code[pc++]; break;
      case 4: acc ^= $x; break;
      default: acc = -acc; break;
    }
  }
  return acc % 1000003;
}
""", n=n, code=c_list(code), a=rng.randint(0, 999), k=rng.randint(2, 99), x=rng.randint(1, 4095))


# Random expression trees on unsigned long, the way a random-program
# generator writes them: every leaf is widened first, so nothing overflows
# a signed type, and every divisor is made odd.
VARS = (("a", "unsigned"), ("b", "unsigned long"), ("c", "unsigned short"), ("d", "unsigned char"),
        ("e", "unsigned long long"))


def expr(rng, depth):
    if depth == 0 or rng.random() < 0.2:
        if rng.random() < 0.3:
            return f"{rng.randint(0, 99999)}ul"
        return f"(unsigned long){rng.choice(VARS)[0]}"
    kind = rng.randrange(10)
    x, y = expr(rng, depth - 1), expr(rng, depth - 1)
    if kind < 5:
        return f"({x} {rng.choice(['+', '-', '*', '^', '&', '|'])} {y})"
    if kind == 5:
        return f"({x} {rng.choice(['<<', '>>'])} {rng.randint(0, 31)})"
    if kind == 6:
        return f"({x} {rng.choice(['/', '%'])} ({y} | 1ul))"
    if kind == 7:
        return f"({expr(rng, 0)} {rng.choice(['<', '>', '==', '!=', '<=', '>='])} {expr(rng, 0)} ? {x} : {y})"
    if kind == 8:
        return f"({x} {rng.choice(['&&', '||'])} {y})"
    return f"(unsigned long)(unsigned short){x}"


def expressions(n, rng):
    decls = "\n".join(f"  {t} {v} = ({t})({rng.randint(0, 1 << 40)}ul + (unsigned long)seed);" for v, t in VARS)
    body = "\n".join(f"    {v} = ({t}){expr(rng, rng.randint(2, 4))};"
                     for v, t in (rng.choice(VARS) for _ in range(rng.randint(2, 6))))
    return fill("""
long unit${n}(int seed) {
$decls
  int i;
  for (i = 0; i < $loops; i++) {
$body
  }
  return (long)(((unsigned long)a ^ b ^ c ^ d ^ (unsigned long)e) % 1000003ul);
}
""", n=n, decls=decls, body=body, loops=rng.randint(1, 8))


PROGRAMS = (recursion, strings, sorting, linked_list, bits, floating, unions_enums, control, matrix, shapes,
            statics, wide, pointers, interpreter, expressions)


def mixed_program(lines):
    rng = random.Random(lines * 7 + 1)
    out = [HEADER]
    used = HEADER.count("\n") + 6  # the header and main's fixed lines
    n = 0
    while True:
        unit = PROGRAMS[rng.randrange(len(PROGRAMS))](n, rng)
        cost = unit.count("\n") + 1  # the program and its call in main
        if n > 0 and used + cost > lines:
            break
        out.append(unit)
        used += cost
        n += 1
    out.append("\nint main(void) {\n  unsigned long sum = 0;\n")
    for k in range(n):
        out.append(f"  sum = sum * 1000003ul + (unsigned long)unit{k}({k % 17});\n")
    out.append('  printf("checksum %lu\\n", sum);\n  return 0;\n}\n')
    return "".join(out)
