/* The call before case 1 never runs; skipped is in scope there, and f(1) returns 2. */
int g(void);
int f(int x) {
  int y = 0;
  switch (x) {
    int skipped;
    y = g();
  case 1:
    skipped = 2;
    y += skipped;
  }
  return y;
}
