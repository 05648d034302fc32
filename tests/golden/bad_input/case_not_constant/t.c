/* A case label needs an integer constant expression, which the parameter y is not. */
int pick(int x, int y) {
  switch (x) {
  case 0: return 10;
  case y: return 20;
  }
  return 30;
}
int main(void) { return pick(0, 5); }
