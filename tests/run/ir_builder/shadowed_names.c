// Typedefs and enumerators declared in a block hide outer ones of the same
// name only inside that block: the outer ones are back after it, in later
// functions, later enumerator values, array sizes and case labels.
int printf(const char *fmt, ...);

typedef int T;
enum { N = 4 };
int G = 3;

int typedefs(void) {
  int r = 0;
  {
    typedef long T;
    T x = 1L << 40;
    r = (int)sizeof(T) + (x != 0);
  }
  return r * 10 + (int)sizeof(T) + (int)sizeof((T)1);
}

int enum_shadows_enum(void) {
  enum { N = 8 };
  int b[N];
  return (int)sizeof(b) / (int)sizeof(b[0]);
}

int enum_shadows_local(void) {
  int A = 3;
  int r;
  {
    enum { A = 9 };
    r = A;
  }
  return r * 10 + A;
}

int enum_shadows_global(void) {
  enum { G = 9 };
  return G;
}

int local_shadows_enum(void) {
  enum { K = 2 };
  {
    int K = 4;
    if (K != 4) return -1;
  }
  return K;
}

int a[N];
enum { M = N + 1 };

int cases(int x) {
  switch (x) {
    case N: return 1;
    case M: return 2;
    default: return 0;
  }
}

int main(void) {
  printf("%d %d %d %d %d\n", typedefs(), enum_shadows_enum(), enum_shadows_local(), enum_shadows_global(),
         local_shadows_enum());
  printf("%d %d %d %d %d %d\n", G, N, M, (int)sizeof(a), cases(4), cases(5));
  return 0;
}
