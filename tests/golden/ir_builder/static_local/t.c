/* n persists between calls and is distinct from the n in other; 300 becomes 44 in an 8-bit char. */
int next(void) {
  static int n = 5;
  static char big = 300;
  return n++ + big;
}
int other(void) {
  static int n;
  return n;
}
