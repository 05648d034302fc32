// Performs one kind of assignment after another in main and prints the stored values, so a store
// of the wrong width or order is visible. k carries through: it feeds t and ends as the exit
// status.
int printf(const char *fmt, ...);
// Assignments of every shape: struct copies, compound forms through pointers,
// _Bool and narrow increments, comma lists and nested conditionals.
struct P { int x; int y; long z; };
void nothing(void) {}
int sq(int v) { return v * v; }
int main(void) {
  struct P a, b;
  a.x = 1; a.y = 2; a.z = 3;
  b = a;
  struct P *pp = &b;
  pp->y += 40;
  printf("%d %d %ld\n", b.x, b.y, b.z);
  struct P c1, c2;
  c2 = c1 = b;
  printf("%d %d\n", c1.y, c2.y);
  int k = 3;
  (void)k;
  k ? nothing() : nothing();
  // Commas evaluate left to right: k goes 3, 4, 6, and c takes the last value, 12.
  int c = (k++, k += 2, k * 2);
  printf("%d %d\n", k, c);
  int t = k > 5 ? k > 7 ? 1 : 2 : 3;
  printf("%d %d %d\n", t, (int)sizeof(struct P), (int)sizeof(a.z));
  _Bool bb = 0;
  bb++;
  // A _Bool stays 1, because 1 + 1 is converted back to truth.
  bb++;
  printf("%d\n", bb);
  unsigned long big = 5;
  int neg = -1;
  // Prints 0: neg converts to unsigned long and becomes the largest value.
  printf("%d\n", neg < big);
  long arr[3] = {1, 2, 3};
  long *lp = &arr[2];
  printf("%ld %ld\n", *lp, lp - arr);
  char buf[8];
  int idx;
  for (idx = 0; idx < 7; idx++) buf[idx] = 'a' + idx;
  buf[7] = 0;
  printf("%s %d\n", buf, buf[2] == 'c');
  int mat[2][3] = {{1, 2, 3}, {4, 5, 6}};
  printf("%d %d\n", mat[1][2], *mat[1]);
  unsigned short us = 65535;
  printf("%d %d\n", us + 1, (short)us);
  float f = 2.5f;
  f = f * 2;
  printf("%.2f %d\n", f, (int)f);
  printf("%d %d\n", sq(3), -sq(2) % 3);
  int v = 10;
  int *vp = &v;
  *vp *= 3;
  (*vp)++;
  printf("%d %d\n", v, 'A' + 1);
  return k;
}
