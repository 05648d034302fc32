/* Prints arithmetic on integers of differing width and sign, showing promotion, wrap-around and
   truncation. The long constants need a 64-bit long. */
int printf(const char *fmt, ...);

int main(void) {
  signed char sc = -100;
  unsigned char uc = 200;
  short s = -30000;
  unsigned short us = 60000;
  int i = -2000000000;
  unsigned int u = 4000000000u;
  long l = -9000000000000000000L;
  unsigned long ul = 18000000000000000000ul;
  long long ll = 123456789012345LL;

  /* Types narrower than int promote first, so these sums do not wrap: uc + uc is 400 and us + us
     is 120000. */
  printf("%d %d %d %d\n", sc + sc, uc + uc, s + s, us + us);
  printf("%d %u %ld %lu\n", i / 3, u / 3, l / 7, ul / 7);
  /* Unsigned results wrap modulo 2^32: u + u gives 3705032704. */
  printf("%u %u\n", u + u, u * 3u);
  printf("%lu %lu\n", ul + ul, ul * 5);
  printf("%lld %lld\n", ll * 1000, ll - 999999999999999LL);
  printf("%d %d\n", (unsigned char)200 + 100, (signed char)-128 - 1);
  /* Widening i before the multiplication gives -8000000000, which an int could not hold. */
  printf("%ld %ld\n", 1L << 40, (long)i * 4);
  unsigned int big = 3000000000u;
  printf("%u %u %u\n", big / 7, big % 7, big >> 3);
  printf("%d %d\n", ~0u == 0xFFFFFFFFu, 65536u * 65536u == 0);
  /* Against 0u, -1 becomes the largest unsigned value, so the first comparison is false. */
  printf("%d %d %d\n", -1 < 0u, -1L < 0, (unsigned char)255 == 255);
  int a = 7, b = -3;
  /* Division truncates toward zero: 7 / -3 is -2 with remainder 1. */
  printf("%d %d %d %d\n", a / b, a % b, -a / 2, -a % 2);
  printf("%d %d %d %d\n", a & b, a | b, a ^ b, ~a);
  long m = -17;
  printf("%ld %ld %ld %ld\n", m / 5, m % 5, m >> 2, m * 8);
  printf("%d %d\n", -17 >> 1, (int)(0x80000000u >> 31));
  unsigned long x = 0xFFFFFFFFFFFFFFFFul;
  printf("%lu %lu %lu\n", x >> 60, x / 3, x % 1000);
  printf("%d %d %d\n", sizeof(char), sizeof(short), sizeof(int));
  printf("%d %d %d\n", (int)sizeof(long), (int)sizeof(long long), (int)sizeof(int *));
  short t = 32767;
  /* The sum 32768 does not fit a short and wraps to -32768. */
  t++;
  printf("%d\n", t);
  unsigned char w = 255;
  /* 257 keeps its low eight bits, leaving 1. */
  w += 2;
  printf("%d\n", w);
  return 0;
}
