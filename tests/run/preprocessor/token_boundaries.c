// A macro's replacement and the text beside it are separate tokens, even
// where no space stands between them: -NEG(x) negates twice and does not
// decrement x, and 2-MINUS_ONE subtracts -1.
int printf(const char *fmt, ...);

#define NEG(x) -x
#define MINUS_ONE -1
#define SUB(a, b) a-b
#define ID(x) x

int main(void) {
  int x = 5, y = 3;
  int a = -NEG(x);
  int b = 2-MINUS_ONE;
  int c = x-MINUS_ONE;
  int d = SUB(x-, -y);
  int e = ID(-)-x;
  int f = -NEG(-x);
#if -MINUS_ONE == 1 && 2-MINUS_ONE == 3
  int g = 1;
#else
  int g = 0;
#endif
  printf("%d %d %d %d %d %d %d %d\n", a, b, c, d, e, f, g, x);
  return 0;
}
