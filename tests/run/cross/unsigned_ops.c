// Unsigned division, remainder and right shifts of values with the top bit
// set, at 32 and 64 bits, beside their signed forms.
int printf(const char *fmt, ...);

unsigned udiv32(unsigned a, unsigned b) { return a / b; }
unsigned urem32(unsigned a, unsigned b) { return a % b; }
unsigned long udiv64(unsigned long a, unsigned long b) { return a / b; }
unsigned long urem64(unsigned long a, unsigned long b) { return a % b; }

int main(void) {
  unsigned a = 0xFFFFFFF0u;
  unsigned long b = 0xFFFFFFFFFFFFFF00UL;
  printf("%u %u\n", udiv32(a, 7), urem32(a, 7));
  printf("%lu %lu\n", udiv64(b, 10), urem64(b, 10));
  printf("%u %lu\n", a >> 4, b >> 60);
  int sa = -16;
  long sb = -256;
  printf("%d %ld %d %d\n", sa >> 2, sb >> 4, sa / 3, sa % 3);
  printf("%ld %ld\n", sb / 7, sb % 7);
  unsigned short h = 65535;
  unsigned char c = 255;
  printf("%d %d\n", h >> 3, c / 16);
  unsigned x = 1u << 31;
  printf("%u %u\n", x >> 31, x / 2);
  unsigned long y = 1UL << 63;
  printf("%lu %lu\n", y >> 63, y / 3);
  return 0;
}
