/* quiet uses void expressions where no value is needed; main puts them where one is. */
void g(void);
int h(int x);
void *vp;
void quiet(int c) {
  (void)g();
  g(), g();
  c ? g() : g();
  return g();
}
int main(void) {
  int c = 1;
  int x = g();
  if (g()) c = 2;
  x = g();
  h(g());
  c = (int)g();
  c = c ? 1 : g();
  c = *(int *)vp + 0;
  return *vp;
}
