// Constant expressions that the optimizer folds: the results must be those
// of the unoptimized program.
int printf(const char *fmt, ...);

int second(int a, int b) { return b; }
int third(int a, int b, int c) { return c; }

struct P { int x; int y; };

int pick(struct P *p, int flag) {
  if (flag) return p->x * 2 + p->y;
  else return p->x * 2 - p->y;
}

int main(void) {
  // 65536 * 65536 is 2^32 and wraps to 0 in a 32-bit unsigned; the next product is 2^32 - 1 and
  // just fits.
  unsigned m = 65536u * 65536u;
  unsigned n = 65535u * 65537u;
  // Division truncates toward zero and the remainder takes the dividend's sign: -3 * 100 + -1 * 10
  // + 1 = -309.
  int q = (-7 / 2) * 100 + (-7 % 2) * 10 + (7 % -3);
  int s = (1 << 30) >> 29;
  int neg = -16 >> 2;
  long big = 3000000000L * 4;
  long shl = 1L << 40;
  long mixed = (1L << 62) / -3;
  // Each comparison has its own power of two, so a wrong one can be read off the sum: 1 + 2 + 16 =
  // 19.
  int cmp = (3 < 4) + (4 <= 4) * 2 + (5 > 6) * 4 + (-1 >= 0) * 8 + (2 == 2) * 16 + (2 != 2) * 32;
  int logic = (1 && 0) || (2 && 3);
  int bits = (0x0f0f & 0x00ff) | (0x1000 ^ 0x1100);
  // ~5 is -6, and -6 ^ 3 is -7.
  int notted = ~5 ^ 3;
  int chain = ((1 + 2) * (3 + 4) - 5) / 2;
  printf("%u %u %d %d %d\n", m, n, q, s, neg);
  printf("%ld %ld %ld\n", big, shl, mixed);
  printf("%d %d %d %d %d\n", cmp, logic, bits, notted, chain);
  printf("%d %d\n", second(1, 2), third(7, 8, 9));

  struct P p;
  p.x = 5;
  p.y = 3;
  printf("%d %d\n", pick(&p, 1), pick(&p, 0));

  double d = 0.1;
  double e = d * 3.0;
  double f = -(d + 0.2);
  if (e > 0.0) printf("%d\n", (int)(e * 100.0));
  else printf("%d\n", (int)(f * 100.0));
  printf("%d\n", (int)(f * -1000.0));

  if (1 + 1 == 2) goto done;
  printf("not reached\n");
done:
  if (0) printf("never\n");
  return chain;
  printf("after return\n");
}
