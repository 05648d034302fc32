/* Walks int, double, char, signed char and long arrays through pointers, so that steps and
   differences must scale by the element size. The helpers stop at a count or at an end pointer,
   and main prints what they and its own pointers read. The int array filled first also supplies
   the exit status. */
int printf(const char *fmt, ...);

int sum(int *p, int n) {
  int s = 0;
  while (n-- > 0) s += *p++;
  return s;
}

double dsum(double *p, double *end) {
  double s = 0;
  for (; p < end; p++) s += *p;
  return s;
}

void fill(int *a, int n, int v) {
  int i;
  for (i = 0; i < n; i++) a[i] = v + i;
}

int main(void) {
  int a[10];
  double d[5];
  int i;
  fill(a, 10, 100);
  for (i = 0; i < 5; i++) d[i] = i * 1.5;
  printf("%d %f\n", sum(a, 10), dsum(d, d + 5));
  int *p = a + 3, *q = &a[8];
  printf("%d %d %d %d\n", *p, *q, (int)(q - p), (int)(p - q));
  p += 2;
  /* p is now a + 5, so p[-1] reads a[4]: 105 and 104. */
  printf("%d %d\n", *p, p[-1]);
  --p;
  printf("%d %d\n", *p, *(p + 1));
  char buf[6];
  char *c = buf;
  for (i = 0; i < 5; i++) *c++ = 'a' + i;
  *c = 0;
  printf("%s %d\n", buf, (int)(c - buf));
  signed char sb[3];
  sb[0] = -1; sb[1] = -128; sb[2] = 127;
  signed char *sp = sb;
  printf("%d %d %d\n", sp[0], sp[1], sp[2]);
  int m[3][4];
  int j;
  for (i = 0; i < 3; i++)
    for (j = 0; j < 4; j++) m[i][j] = i * 10 + j;
  printf("%d %d %d\n", m[2][3], m[1][0], m[0][2]);
  int x = 5;
  int *px = &x;
  int **ppx = &px;
  **ppx = 9;
  printf("%d %d\n", x, *px == 9);
  long la[4];
  la[0] = 1; la[1] = 1L << 40; la[2] = -3; la[3] = 4;
  long *lp = la;
  printf("%ld %ld %ld\n", lp[1], *(lp + 2), lp[3] - lp[0]);
  int arr2[2];
  arr2[1] = 7;
  *arr2 = 5;
  printf("%d %d\n", arr2[0], arr2[1]);
  /* a[9] is 109, which makes the status 9. */
  return a[9] - 100;
}
