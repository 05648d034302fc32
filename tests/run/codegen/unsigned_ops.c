// Unsigned division, remainder, shifts and comparisons of values with the
// top bit set, in every width.
int printf(const char *fmt, ...);

// A signed divide would read 0xFFFFFFFF as -1 and give 0 here instead of 2147483647.
unsigned int udiv32(unsigned int a, unsigned int b) { return a / b; }
unsigned long urem64(unsigned long a, unsigned long b) { return a % b; }

int main(void) {
  unsigned int u = 0x80000010u;
  unsigned long ul = 0x8000000000000010UL;
  unsigned char uc = 200;
  unsigned short us = 65000;
  int s = -16;
  long sl = -16;
  printf("%u %u %u %u\n", u / 3u, u % 7u, u >> 4, u >> 31);
  printf("%lu %lu %lu %lu\n", ul / 3ul, ul % 7ul, ul >> 4, ul >> 63);
  // Both narrow types promote to int with their values unchanged, so 200 / 3 is 66 and 200 >> 1 is
  // 100.
  printf("%u %u %d %d\n", uc / 3, uc >> 1, uc % 7, us / 7);
  // Division truncates toward zero while the shift copies the sign: -16 / 3 is -5 with remainder
  // -1, and -16 >> 2 is -4.
  printf("%d %d %d %d\n", s / 3, s % 3, s >> 2, s >> 31);
  printf("%ld %ld %ld\n", sl / 3, sl % 3, sl >> 2);
  printf("%u %lu\n", udiv32(0xFFFFFFFFu, 2u), urem64(0xFFFFFFFFFFFFFFFFUL, 10UL));
  printf("%d %d %d %d\n", u > 5u, u < 5u, ul >= 1ul, ul <= 1ul);
  printf("%d %d\n", uc > 100, us > 60000);
  unsigned int shift = 33;
  printf("%u\n", (u >> (shift - 30)) & 0xFF);
  unsigned char a = 250, b = 10;
  unsigned char c = a + b;
  // The cast binds tighter than the shift: 2500 is cut to 196 first, then halved to 98.
  printf("%d %d %d\n", c, c / 2, (unsigned char)(a * b) >> 1);
  signed char sc = -128;
  printf("%d %d\n", sc / 2, sc >> 1);
  short sh = -32768;
  printf("%d %d\n", sh / 2, sh % 1000);
  return 0;
}
