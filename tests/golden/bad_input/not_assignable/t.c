/* Constants, sums and call results are not lvalues; a-- is the valid contrast. */
int f(void);
int main(void) {
  int a = 0;
  1 = 2;
  (a + 1) = 3;
  f() = 1;
  ++3;
  a--;
  int *p = &(a + 1);
  return *p;
}
