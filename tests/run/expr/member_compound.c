// Compound assignments through members and pointers to pointers, char
// switch values, nested conditionals and narrowing of unsigned values.
int printf(const char *fmt, ...);
struct buf { char *cur; int len; long total; double avg; };
// Where plain char is signed, -1 meets its own label, -5 falls to the default and gives 3, and 'z'
// gives 4.
int classify(char c) {
  switch (c) { case 'a': return 1; case -1: return 2; default: return c < 0 ? 3 : 4; }
}
int main(void) {
  char text[] = "abcdef";
  struct buf b;
  struct buf *bp = &b;
  b.cur = text;
  bp->cur += 2;
  bp->len = 3;
  bp->len *= 7;
  bp->total = 1;
  // The shift is done in the field's long type, which must be wider than 35 bits.
  bp->total <<= 35;
  bp->avg = 1;
  bp->avg /= 4;
  printf("%c %d %ld %.2f\n", *bp->cur, bp->len, bp->total, bp->avg);
  printf("%d %d %d %d\n", classify('a'), classify(-1), classify(-5), classify('z'));
  int *ptrs[3];
  int v0 = 1, v1 = 2, v2 = 3;
  ptrs[0] = &v0; ptrs[1] = &v1; ptrs[2] = &v2;
  *ptrs[1] += 40;
  (*ptrs[2])++;
  // pp + 2 steps over two pointers to ptrs[2], so v2, already 4, is doubled to 8.
  int **pp = ptrs;
  **(pp + 2) *= 2;
  printf("%d %d %d\n", v0, v1, v2);
  int x = 5;
  const char *msg = x > 3 ? x > 4 ? "big" : "mid" : "small";
  printf("%s %zu\n", msg, sizeof(text));
  unsigned short port = 8080;
  // 8080 is 0x1F90, so hi is 31 and lo is 144.
  unsigned char hi = port >> 8, lo = port & 0xff;
  printf("%d %d %d\n", hi, lo, (hi << 8) | lo);
  long m = -1;
  unsigned int um = m;
  printf("%u %ld\n", um, (long)(unsigned)m);
  return 0;
}
