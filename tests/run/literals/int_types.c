// Integer literals take their C type from value, base and suffix.
int printf(const char *fmt, ...);

enum { E_HEX = 0xFFFF, E_OCT = 0777 };

long g_shift = 1L << 40;
unsigned long g_big = 18000000000000000000ul;
unsigned g_mask = 0xFFFFFFFF;

int main(void) {
  // Sizes: which of int, unsigned int, long, unsigned long each literal is.
  printf("%d %d %d %d\n", (int)sizeof(1), (int)sizeof(1u), (int)sizeof(1L), (int)sizeof(1UL));
  printf("%d %d %d %d\n", (int)sizeof(10ULL), (int)sizeof(10lu), (int)sizeof(077L), (int)sizeof(0x10UL));
  printf("%d %d %d\n", (int)sizeof(0x7FFFFFFF), (int)sizeof(0x80000000), (int)sizeof(0xFFFFFFFF));
  printf("%d %d %d\n", (int)sizeof(2147483647), (int)sizeof(2147483648), (int)sizeof(4000000000));
  printf("%d %d %d\n", (int)sizeof(037777777777), (int)sizeof(040000000000), (int)sizeof(4294967295u));
  printf("%d %d\n", (int)sizeof(4294967296u), (int)sizeof(0xFFFFFFFFFFFFFFFF));

  // Signedness shows in comparisons and conversions.
  printf("%d %d %d %d\n", -1 < 0u, -1 < 0, -1L < 0u, -1 < 0UL);
  printf("%d %d\n", ~0u == 0xFFFFFFFFu, ~0 == 0xFFFFFFFF);
  printf("%d %d %d\n", 0x80000000 > 0, 0x7FFFFFFF + 1u > 0, 1u - 2 > 0);
  printf("%d %d\n", 0xFFFFFFFF == -1, 4294967295 == -1);
  printf("%ld %ld\n", 0xFFFFFFFF + 1L, 4000000000 + 1);
  printf("%ld %lu\n", -2147483648, -1ul);

  // Values beyond the signed 64-bit range keep every bit.
  printf("%lu %lu\n", 18000000000000000000ul, 0xFFFFFFFFFFFFFFFF);
  printf("%lu %lu\n", 0x8000000000000000, 01777777777777777777777);
  printf("%d\n", 18000000000000000000ul > 9000000000000000000L);
  printf("%lu\n", 18000000000000000000ul / 3);
  unsigned long v = g_big;
  printf("%lu %lu %d\n", v & 0x8000000000000000, v % 10000000000000000000u, v > 17999999999999999999u);
  printf("%d %lu\n", -3L < 0x8000000000000000, v + 0x8000000000000000);

  // Shifts: the literal's type sets the width.
  printf("%ld %lu %u\n", 1L << 40, 1UL << 63, 1u << 31);
  printf("%d %d\n", (1u << 31) > 0, (int)((1u << 31) >> 31));
  printf("%d %d\n", (1u << 31) * 2 == 0, (1 << 31) < 0);
  printf("%u %u\n", 0xFFFFFFFFu >> 4, 0x80000000 >> 31);
  printf("%ld\n", (long)(0x80000000 << 1));

  // Folded unsigned int results widen with zeros.
  long widened = ~0u;
  printf("%ld %ld %ld\n", (long)-0x80000000, (long)(0u - 1u), widened);

  // Arithmetic that wraps in unsigned int but not in long.
  unsigned u = 0xFFFFFFFF;
  printf("%u %lu\n", u + 1, u + 1UL);
  printf("%u %ld\n", 0xFFFFFFFF * 2, 4294967295 * 2);

  // Constant contexts.
  char buf[0x10u];
  static unsigned long s_big = 0xFFFFFFFFFFFFFFFFul;
  printf("%d %d %d\n", (int)sizeof buf, E_HEX, E_OCT);
  printf("%ld %lu %u %lu\n", g_shift, g_big, g_mask, s_big);
  switch (u) {
    case 0xFFFFFFFFu: printf("case hex\n"); break;
    default: printf("default\n"); break;
  }
  unsigned long big = 0x8000000000000000ul;
  switch (big) {
    case 9223372036854775808ul: printf("case big\n"); break;
    default: printf("default\n"); break;
  }
  return (int)(0xFFFFFFFFu % 7u);
}
