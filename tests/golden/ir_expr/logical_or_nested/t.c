/* c is tested only when a && b yields 0. */
int any(int a, int b, int c) {
  return (a && b) || c;
}
