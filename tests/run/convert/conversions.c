/* Converts values by initialization, argument, return and cast, then prints them so that
   truncation, wrapping and sign extension can be read off. Later conversions start from variables
   set earlier, such as l into u and ul into dul and back. */
int printf(const char *fmt, ...);

double half(int x) { return x / 2.0; }
int truncate(double d) { return d; }
long widen(int x) { return x; }
unsigned char low_byte(int x) { return x; }

int main(void) {
  int i = -7;
  double d = i;
  int n = 2.9;
  int neg = -2.9;
  float f = 1.25f;
  /* Keeps the low eight bits: 300 - 256 = 44. */
  char c = 300;
  unsigned char uc = -1;
  short s = 70000;
  /* Any nonzero value becomes 1 in a _Bool, not its low bits. */
  _Bool b = 42;
  _Bool z = 0.0;
  long l = -1;
  unsigned u = l;
  printf("%f %d %d %f\n", d, n, neg, f);
  printf("%d %d %d %d %d\n", c, uc, s, b, z);
  printf("%u %ld\n", u, (long)u);
  printf("%f %d %ld %d\n", half(5), truncate(-3.75), widen(-5), low_byte(511));
  double big = 3000000000.0;
  unsigned ub = big;
  long lb = big * 2;
  printf("%u %ld\n", ub, lb);
  unsigned long ul = 10000000000000000000ul;
  double dul = ul;
  printf("%.1f\n", dul);
  unsigned long back = dul;
  printf("%lu\n", back);
  float ff = 0.1f;
  /* Prints 1 0: widening ff keeps its float rounding error, so it differs from the double 0.1. */
  printf("%d %d\n", ff == 0.1f, ff == 0.1);
  double sum = 0;
  int k;
  for (k = 0; k < 10; k++) sum += 0.1;
  printf("%.17g\n", sum);
  signed char sc = -5;
  int from_sc = sc;
  unsigned from_sc_u = sc;
  printf("%d %u\n", from_sc, from_sc_u);
  unsigned short us = 65535;
  int from_us = us;
  printf("%d %d\n", from_us, (short)us);
  char *p = 0;
  printf("%d\n", p == 0);
  return (int)(d * -1.0);
}
