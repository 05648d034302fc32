// A parameter, local or enumerator named like a typedef hides the type in
// its block: `(len) - 1`, as a macro that brackets its argument writes it,
// is a subtraction there, and the type is back once the block ends.
int printf(const char *fmt, ...);
#define DEC(x) ((x) - 1)
typedef int len;
typedef int E;
typedef unsigned char byte;

int shorter(int len, int by) { return (len) - by + DEC(len); }

int inner(int len) {
  int r = 0;
  {
    typedef long len;
    len wide = 5;
    r += (int)sizeof(wide) + (int)wide;
  }
  return r + DEC(len);
}

int locals(void) {
  len n = 3;
  int s = 0;
  for (int len = 0; len < 4; len++) s += DEC(len) * 2;
  {
    long byte = 7;
    s += (int)sizeof(byte) + (byte) - 1;
  }
  {
    enum { E = 40 };
    s += (E) - 2;
  }
  {
    len len = 9, twice = (len) * 2;
    s += twice + (len) - 1;
  }
  byte b = 200;
  return s + n + (int)(byte)(b + 100);
}

int main(void) {
  printf("%d %d %d\n", shorter(10, 3), inner(6), locals());
  return 0;
}
