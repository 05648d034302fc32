// Integer constant expressions wherever they are folded: enumerator values
// and member array sizes (casts included), local array sizes (a ?: has the
// common type of both arms).
int printf(const char *fmt, ...);
enum { N = 4, M = (1 << 31) >> 31, K = (unsigned char)300 + (short)-1, L = (_Bool)5 + (unsigned)-1 / 65536u };
struct S {
  char m[(unsigned char)258];
  char n[(~(1 ? 280l : 0ul)) >= 0];
};
int main(void) {
  char a[(unsigned char)300];
  int b[N * 2 + (char)-1];
  int c[(2147483647 + 1 == -2147483647 - 1) + 2];
  char d[(~(3l ? 280l : 4294967295ul)) >= 0];
  int e[(1 ? -1 : 0u) > 0 ? 3 : 1];
  printf("%d %d %d %d\n", (int)sizeof(a), (int)sizeof(b), (int)sizeof(c), M);
  printf("%d %d %d %d %d %d\n", K, L, (int)sizeof(struct S), (int)sizeof(d), (int)sizeof(e), N);
  return 0;
}
