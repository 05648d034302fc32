// Global data with addresses and offsets, string constants, and a C global
// named like a register or condition on some target.
int printf(const char *fmt, ...);

int table[4] = {10, 20, 30, 40};
int *mid = &table[2];
const char *msg = "global string";
char *tail = "abcdef" + 3;
long lo = 5, hi = 7, eq = 9, sp = 11, ra = 13, a0 = 17, t0 = 19, x1 = 23, d0 = 29, s1 = 31;
int zero, fp, tp;
struct Pair { int a; long b; } pair = {3, -4};
struct Pair *pp = &pair;

int eq_f(int x) { return x + 1; }

int main(void) {
  printf("%d %d %s %s\n", *mid, mid[-1], msg, tail);
  printf("%ld\n", lo + hi + eq + sp + ra + a0 + t0 + x1 + d0 + s1);
  zero = 1; fp = 2; tp = 3;
  printf("%d %d\n", zero + fp + tp, eq_f(eq_f(1)));
  printf("%d %ld\n", pp->a, pp->b);
  const char *s = "line\twith\\escapes\"\n";
  printf("%s", s);
  printf("%c%c\n", "xyz"[1], *("pq" + 1));
  return 0;
}
