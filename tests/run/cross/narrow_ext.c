// Compares and extensions of narrow values: results must not depend on the
// upper bits a target leaves in a wide register.
int printf(const char *fmt, ...);

int main(void) {
  unsigned u = 0;
  u = u - 1;
  printf("%d %d\n", u == 4294967295u, u > 5u);
  long big = 4294967297L;
  printf("%d %d\n", (int)big == 1, (int)big);
  unsigned char c = 200;
  signed char s = -56;
  printf("%d %d %d\n", c, s, c == (unsigned char)s);
  short sh = -1;
  unsigned short us = 65535;
  printf("%d %d %d\n", sh == -1, us == 65535, (unsigned short)sh == us);
  int i = -5;
  long l = i;
  unsigned long ul = (unsigned)i;
  printf("%ld %lu\n", l, ul);
  char ch = (char)0x80;
  printf("%d %ld\n", ch, (long)(char)300);
  int lt = (unsigned char)255 < (signed char)-1;
  int lt2 = 1u < (unsigned)-1;
  printf("%d %d\n", lt, lt2);
  unsigned int a = 0x80000000u;
  printf("%d %d %d\n", a > 0x7fffffffu, (int)a < 0, a >= 0x80000000u);
  _Bool b = 256;
  printf("%d\n", b);
  return 0;
}
