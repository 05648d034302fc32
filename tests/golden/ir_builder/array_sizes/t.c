/* Sizes are folded or counted: g has 7 elements, a 4, b 3, and s 3 with its terminator. */
enum { N = 3 };
int g[N * 2 + 1];
int main() {
  int a[N + 1];
  int b[] = {1, 2, 3};
  char s[] = "hi";
  return a[0] + b[2] + s[1];
}
