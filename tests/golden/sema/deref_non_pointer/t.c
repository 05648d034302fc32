/* Unary * needs a pointer: *p is valid, *x and *y are not. */
int f(int x, float y, int *p) {
  int a = *x;
  float b = *y;
  return a + (int)b + *p;
}
