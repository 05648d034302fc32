// A switch with many cases (a long chain of compares and branches).
int printf(const char *fmt, ...);

int classify(int x) {
  switch (x) {
#define C4(n) case n: return n * 3 + 1; case n + 1: return n - 7; case n + 2: return n ^ 5; case n + 3: return -n;
#define C20(n) C4(n) C4(n + 4) C4(n + 8) C4(n + 12) C4(n + 16)
    C20(0) C20(20) C20(40) C20(60) C20(80) C20(100) C20(120) C20(140) C20(160) C20(180)
    default: return 12345;
  }
}

int main(void) {
  unsigned long sum = 0;
  for (int i = -3; i < 210; i++) sum = sum * 31 + classify(i);
  printf("%lu\n", sum);
  return 0;
}
