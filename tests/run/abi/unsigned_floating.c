// Unsigned 64-bit integers to and from floating values, at and above 2^63,
// through variables, parameters, casts and constants.
int printf(const char *, ...);

double u2d(unsigned long u) { return u; }
float u2f(unsigned long u) { return u; }
unsigned long d2u(double d) { return d; }
unsigned long f2u(float f) { return f; }
unsigned int d2u32(double d) { return d; }

int main(void) {
  unsigned long big[] = {0UL, 1UL, 4294967295UL, 9223372036854775807UL, 9223372036854775808UL,
                         9223372036854775809UL, 9223372036854777856UL, 9223372036854777857UL,
                         9223372036854778879UL, 9223372036854778880UL, 13835058055282163712UL,
                         18446744073709549568UL, 18446744073709550591UL, 18446744073709551615UL,
                         9223372586610589697UL, 9223372586610589696UL};
  int i;
  for (i = 0; i < (int)(sizeof big / sizeof big[0]); i++) {
    unsigned long u = big[i];
    double d = u;
    float f = u;
    printf("%d %lu %.1f %.1f %.1f %.1f\n", i, u, d, (double)f, u2d(u), (double)u2f(u));
    printf("  %d %d\n", (double)u == d, (float)u == f);
  }
  double ds[] = {0.0, 1.5, 4294967295.0, 9223372036854775808.0, 9223372036854777856.0,
                 13835058055282163712.0, 18446744073709549568.0};
  for (i = 0; i < 7; i++) {
    double d = ds[i];
    unsigned long u = d;
    printf("%d %lu %lu %lu %lu\n", i, u, (unsigned long)d, d2u(d), i < 6 ? f2u((float)d) : 0);  // 2^64 as a float is out of range
  }
  printf("%u %u %u\n", d2u32(4294967295.0), d2u32(2147483648.0), d2u32(3000000000.5));
  // Constants fold to the same values as run-time conversions.
  printf("%.1f %.1f %lu %lu\n", (double)18446744073709551615UL, (double)9223372036854775809UL,
         (unsigned long)1.8e19, (unsigned long)9223372036854775808.0);
  // 64-bit integers that a detour through double would round twice to float.
  long s1 = 4611686293305294849L, s2 = -4611686293305294849L;
  float fs1 = s1, fs2 = s2, fs3 = 4611686293305294849L;
  printf("%.1f %.1f %.1f %.1f\n", (double)fs1, (double)fs2, (double)fs3, (double)(float)s1);
  unsigned long c1 = 1.8e19;
  double c2 = 18446744073709551615UL;
  float c3 = 9223372036854775808UL;
  printf("%lu %.1f %.1f\n", c1, c2, (double)c3);
  return 0;
}
