// Comparisons where the usual arithmetic conversions turn negative
// constants into large unsigned values.
int printf(const char *fmt, ...);
int main(void) {
  unsigned u = 4000000000u, z = 0;
  int neg = -5;
  printf("%d %d %d %d\n", u > -1, z < -1, u == -294967296, (unsigned)neg > 10);
  unsigned char c = 200;
  printf("%d %d\n", c > -1, c == 200);
  unsigned long ul = 5;
  printf("%d %d\n", ul > -1, (int)(ul - 6 > 100));
  u = -1;
  printf("%u %d\n", u, u == 4294967295);
  return 0;
}
