/* n is known only at run time, so a has no constant size. */
int f(int n) {
  int a[n];
  return a[0];
}
