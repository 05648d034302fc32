/* Prints shifts, comparisons, logical operators and compound assignments. Signed and unsigned
   operands are tried with the same comparisons, and the steps on x at the end each build on the
   previous result. */
int printf(const char *fmt, ...);

int lt(int a, int b) { return a < b; }
/* Passing -1 converts it to 4294967295, so ult(-1, 1) is 0 while lt(-1, 1) is 1. */
int ult(unsigned a, unsigned b) { return a < b; }

int main(void) {
  int n;
  for (n = 0; n < 32; n += 5) printf("%d %u %d\n", 1 << n, 0x80000000u >> n, -1024 >> (n % 10));
  long v = 1;
  for (n = 0; n < 63; n += 9) printf("%ld %ld\n", v << n, -(v << n) >> (n / 2));
  printf("%d %d %d %d\n", lt(-1, 1), ult(-1, 1), lt(5, 5), ult(0, 1));
  unsigned a = 10, b = 20;
  printf("%d %d %d %d %d %d\n", a < b, a <= b, a > b, a >= b, a == b, a != b);
  int c = -10, d = 20;
  printf("%d %d %d %d %d %d\n", c < d, c <= d, c > d, c >= d, c == d, c != d);
  printf("%d %d %d\n", !0, !5, !!-3);
  printf("%d %d\n", (3 > 2) + (2 > 3), (1 && 0) || (2 && 3));
  int x = 6;
  x <<= 2; printf("%d\n", x);
  x >>= 1; printf("%d\n", x);
  x %= 5; printf("%d\n", x);
  x |= 8; printf("%d\n", x);
  x &= 12; printf("%d\n", x);
  x ^= 5; printf("%d\n", x);
  x *= -3; printf("%d\n", x);
  x /= 2; printf("%d\n", x);
  x -= 100; printf("%d\n", x);
  /* x runs 24, 12, 2, 10, 8, 13, -39, -19, -119; the mask keeps seven bits, so 9 is returned. */
  return x & 0x7f;
}
