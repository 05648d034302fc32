// A macro's replacement and the text beside it are separate tokens, even
// where no space stands between them: -NEG(x) negates twice and does not
// decrement x, and 2-MINUS_ONE subtracts -1. A line comment in a
// replacement ends with it.
int printf(const char *fmt, ...);

#define NEG(x) -x
#define MINUS_ONE -1
#define SUB(a, b) a-b
#define ID(x) x
#define LIMIT 4 // the limit

int main(void) {
  int x = 5, y = 3;
  int a = -NEG(x);
  int b = 2-MINUS_ONE;
  int c = x-MINUS_ONE;
  int d = SUB(x-, -y);
  int e = ID(-)-x;
  int f = -NEG(-x);
#if -MINUS_ONE == 1 && 2-MINUS_ONE == 3 && LIMIT == 4
  int g = 1;
#else
  int g = 0;
#endif
  int h = ID(LIMIT) + 1; int i = LIMIT * 2;
  printf("%d %d %d %d %d %d %d %d %d %d\n", a, b, c, d, e, f, g, h, i, x);
  return 0;
}
