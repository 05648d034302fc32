int printf(const char *fmt, ...);
enum { N = 4, M = (1 << 31) >> 31 };
int main(void) {
  char a[(unsigned char)300];
  int b[N * 2 + (char)-1];
  int c[(2147483647 + 1 == -2147483647 - 1) + 2];
  printf("%d %d %d %d\n", (int)sizeof(a), (int)sizeof(b), (int)sizeof(c), M);
  return 0;
}
