/* b is tested only when a is nonzero, and the result is 0 or 1. */
int both(int a, int b) {
  return a && b;
}
