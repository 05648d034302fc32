// Integer constant expressions wherever they are folded: enumerator values
// and member array sizes (casts included), local array sizes (a ?: has the
// common type of both arms), and array sizes made with sizeof, whose arrays
// sizeof then measures in full (also through a typedef), while an array
// after a comma is its first element's address.
int printf(const char *fmt, ...);
enum { N = 4, M = (1 << 31) >> 31, K = (unsigned char)300 + (short)-1, L = (_Bool)5 + (unsigned)-1 / 65536u };
struct S {
  char m[(unsigned char)258];
  char n[(~(1 ? 280l : 0ul)) >= 0];
};
static const char *names[] = {"a", "b", "c", "d"};
long g[10];
struct P { int m[7]; char c; } gp;
typedef char row_t[sizeof(g) / sizeof(*g)];
typedef char grid_t[sizeof(int)][sizeof(short) + 1];
typedef int open_t[];
open_t opened = {1, 2, 3};

int main(void) {
  char a[(unsigned char)300];
  int b[N * 2 + (char)-1];
  int c[(2147483647 + 1 == -2147483647 - 1) + 2];
  char d[(~(3l ? 280l : 4294967295ul)) >= 0];
  int e[(1 ? -1 : 0u) > 0 ? 3 : 1];
  printf("%d %d %d %d\n", (int)sizeof(a), (int)sizeof(b), (int)sizeof(c), M);
  printf("%d %d %d %d %d %d\n", K, L, (int)sizeof(struct S), (int)sizeof(d), (int)sizeof(e), N);

  struct P s, *p = &s;
  long *q = g;
  const char *v[sizeof(names) / sizeof(names[0])];
  char f[sizeof(g) / sizeof(*g)];
  char h[sizeof(s.m) / sizeof(s.m[0])];
  char i[sizeof(p->m)];
  char j[sizeof(*q) + sizeof(gp.c)];
  row_t r;
  grid_t grid;
  open_t o = {4, 5};
  char k[sizeof(f) + sizeof(r)];
  unsigned n;
  for (n = 0; n < sizeof(v) / sizeof(v[0]); n++) v[n] = names[n];
  grid[3][2] = 7;
  printf("%d %d %d %d %d %d %d %d %d %d %s%s\n", (int)sizeof(v), (int)sizeof(f), (int)sizeof(h), (int)sizeof(i),
         (int)sizeof(j), (int)sizeof(r), (int)sizeof(grid), (int)sizeof(o), (int)sizeof(k), grid[3][2] + opened[2] + o[1],
         v[0], v[3]);
  printf("%d %d %d %d\n", (int)sizeof(0, a), (int)sizeof(n, g), (int)sizeof(0, grid), (int)sizeof(1, grid[1]));
  return 0;
}
