/* Uses unary plus, a designated initializer and a compound literal; inline and old-style
   parameters follow. */
int f(void) {
  int x = +1;
  struct P { int a; } p = {.a = 1};
  return (int){1};
}
inline int g(void);
int h(a) int a; { return a; }
