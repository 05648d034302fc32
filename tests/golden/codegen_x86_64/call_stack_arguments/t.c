/* Six integer registers hold arguments, leaving f7 one on the stack and f8 two, which matters for
   alignment. */
int f7(int a, int b, int c, int d, int e, int f, int g);
int f8(int a, int b, int c, int d, int e, int f, int g, int h);
int main() {
  return f7(1, 2, 3, 4, 5, 6, 7) + f8(1, 2, 3, 4, 5, 6, 7, 8);
}
