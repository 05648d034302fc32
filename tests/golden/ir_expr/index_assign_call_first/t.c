/* If the element address is formed after the call, i must survive f(). */
int f(void);
void fill(int i) {
  int a[4];
  a[i] = f();
}
