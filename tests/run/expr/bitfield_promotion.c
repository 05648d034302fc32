// An unsigned bit-field narrower than int promotes to int, also as an arm
// of a conditional, whose type then is int (a negative other arm stays
// negative); a 32-bit unsigned bit-field stays unsigned.
int printf(const char *fmt, ...);
struct S { unsigned long m0; unsigned m1 : 8; unsigned m2 : 23; unsigned w : 32; int s : 5; };
struct S g = {1, 200, 5, 7, -3};

int main(void) {
  int k = 0, n = -5;
  struct S *p = &g;
  printf("%ld %ld\n", (long)(k ? g.m2 : n), (long)(k ? p->m1 : (short)n));
  printf("%ld %ld\n", (long)((0, g).m0 ? n : g.m2), (long)(k ? g.w : n));
  printf("%d %d %d\n", (k ? g.m1 : n) < 0, (k ? g.w : n) < 0, (k ? g.s : g.m1) - 300 < 0);
  long sum = 0;
  for (int i = 0; i < 3; i++) sum += (i & 1 ? g.m2 : -i) * 1000L;
  printf("%ld\n", sum);
  return 0;
}
