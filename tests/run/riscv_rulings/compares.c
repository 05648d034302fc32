// Compares of values narrower than 64 bits see their own width's value,
// whatever the upper bits of the register hold.
int printf(const char *, ...);

int main(void) {
  unsigned u = 0;
  u = u - 1;
  printf("%d %d\n", u == 4294967295u, u > 0u);
  long big = 4294967297L;
  printf("%d %d\n", (int)big == 1, (int)big < 2);
  long neg = -4294967295L;
  printf("%d %d\n", (int)neg == 1, (unsigned)neg == 1u);
  unsigned char c = 200;
  signed char s = -56;
  printf("%d %d %d\n", c > 100, s < 0, (signed char)c == s);
  unsigned short us = 65535;
  short ss = -1;
  printf("%d %d\n", us == 65535, (short)us == ss);
  unsigned a = 3000000000u, b = 1000000000u;
  printf("%d %d %d %d\n", a > b, a >= b, b < a, b <= a);
  int x = -1;
  unsigned y = 1;
  printf("%d %d\n", x < 0, (unsigned)x > y);
  printf("%u %u %d %d\n", a / 7u, a % 7u, (int)(a >> 3), -17 >> 2);
  unsigned long ul = 18446744073709551615UL;
  printf("%lu %lu %lu\n", ul / 3, ul % 10, ul >> 60);
  if ((int)big) printf("int cond\n");
  if ((char)256) printf("wrong\n"); else printf("char cond\n");
  return 0;
}
