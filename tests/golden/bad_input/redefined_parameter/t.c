/* A parameter shares the scope of the function's outermost block, so v clashes. */
int twice(int v) {
  int v = 2;
  return v * 2;
}
