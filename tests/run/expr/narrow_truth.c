// Truth values of narrowed and wide integers: only the value of the
// operand's own type counts.
int printf(const char *fmt, ...);
int main(void) {
  int x = 256, y = 511;
  unsigned char a = 7;
  short s = -1;
  printf("%d %d %d\n", !(char)x, !(char)y, (char)x ? 1 : 2);
  if ((char)x) printf("wrong\n"); else printf("ok\n");
  printf("%d %d\n", (char)y == -1, (unsigned char)y == 255);
  printf("%d %d %d\n", (short)65536 == 0, (char)x && 1, (char)y || 0);
  printf("%d %d\n", a == 7, s == -1);
  long big = 1L << 32;
  int lo = (int)big;
  printf("%d %d\n", lo, !lo);
  return 0;
}
