/* Inner y, a and i hide the outer ones, so f(a) returns a + 14: 5 twice, then z. */
int z = 4;
int f(int a) {
  int y = a;
  {
    int y = 2;
    int a = 3;
    y += a;
  }
  for (int i = 0; i < 2; i++) {
    int i = 5;
    y += i;
  }
  extern int z;
  extern int z;
  int g(int);
  int g(int);
  return y + z;
}
