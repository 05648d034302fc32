/* Case 1 changes an inner y, then falls through to set the outer one to 3. */
int f(int x) {
  int y = 1;
  switch (x) {
  case 1: { int y = 2; y++; }
  case 2: y = 3;
  }
  return y;
}
