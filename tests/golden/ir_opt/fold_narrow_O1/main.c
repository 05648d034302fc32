/* Constants fold at 32 bits: 65536u * 65536u wraps to 0, and -7 % 2 is -1. */
int f(int a, int b) { return b; }
int main() {
  unsigned m = 65536u * 65536u;
  int big = 2147483647 + 1;
  int q = (7 / 0) + (-7 % 2) + (5 / 2);
  int c = (3 < 4) && (-1 < 0);
  if (1 + 1 == 2) return m + big + q + c + f(1, 2);
  return 9;
}
