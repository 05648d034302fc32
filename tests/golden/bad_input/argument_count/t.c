/* Miscounts arguments to add and printf; the ellipsis and later's empty list leave extra ones
   unchecked. */
int printf(const char *fmt, ...);
int add(int a, int b) { return a + b; }
int later();
int main(void) {
  int x = add(1);
  x += add(1, 2, 3);
  printf();
  printf("%d\n", x, 4);
  return later(1, 2, 3) + add(x, x);
}
int later(int a) { return a; }
