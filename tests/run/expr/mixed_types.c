// Mixed widths and signedness through parameters, returns, comparisons,
// pointer differences and compound assignments.
int printf(const char *fmt, ...);
char lower(char c) { return c + 32; }
// Division truncates toward zero, so -7 gives -3.
short half(short s) { return s / 2; }
// The clamp comes before the narrowing, so 300 returns 255 and not 44.
unsigned char sat(unsigned v) { return v > 255 ? 255 : v; }
long lmix(long a, unsigned b) { return a - b; }
// b converts to a huge unsigned value and the sum wraps back: 10 and -3 give 7.
unsigned long umix(unsigned long a, int b) { return a + b; }
float fscale(float f, int k) { return f * k; }
int cmpf(float a, double b) { return a < b; }
int main(void) {
  printf("%c %d %d\n", lower('A'), half(-7), sat(300));
  printf("%ld %lu\n", lmix(-5, 3u), umix(10ul, -3));
  printf("%.3f %d\n", fscale(1.5f, 3), cmpf(0.5f, 0.75));
  int a[6] = {1, 2, 3, 4, 5, 6};
  int *mid = &a[3];
  printf("%d %d %d\n", mid[-3], *(mid - 1), (int)(&a[5] - mid));
  char *s = "hello";
  char *e = s;
  while (*e) e++;
  printf("%ld %d\n", e - s, e > s);
  char *np = 0;
  char *pick = np ? np : s;
  printf("%s %d\n", pick, np == 0);
  unsigned x = 1;
  int y = -1;
  // Only the first comparison is unsigned: there y becomes the largest unsigned value, so the line
  // prints 1 0 0.
  printf("%d %d %d\n", x < y, (long)x < y, (int)x < y);
  long big = 0x7fffffff;
  big = big + 1;
  int ov = 46341;
  // 46341 squared is 2147488281, just past the int range, so the cast must precede the
  // multiplication.
  printf("%ld %ld\n", big, (long)ov * ov);
  double d = 7;
  d /= 2;
  int q = 17;
  // The quotient 6.8 is computed in double and only then truncated to 6.
  q /= 2.5;
  printf("%.2f %d\n", d, q);
  unsigned char uc = 0xF0;
  printf("%d %d %d\n", uc >> 4, (uc << 4) & 0xFFF, ~uc);
  signed char sc = -128;
  sc--;
  printf("%d\n", sc);
  int i = 0, cnt = 0;
  for (i = 0; i < 10; i++) if (i % 3 == 0 || i % 5 == 0) cnt++;
  printf("%d\n", cnt);
  long neg = -9;
  // Division gives -4 and the remainder is -1, while the arithmetic shift rounds down to -5.
  printf("%ld %ld %ld\n", neg / 2, neg % 4, neg >> 1);
  unsigned long ul = 10;
  printf("%lu %d\n", ul - 11 > 0 ? 1ul : 0ul, -1 == ~0);
  double z = 0.0;
  printf("%d %d\n", z ? 1 : 2, !z);
  return 0;
}
