// Frames of every size: a local array of 400,000 bytes, slots beyond the
// reach of one load's offset, calls with stack arguments inside such a
// frame, and deep recursion.
int printf(const char *fmt, ...);

int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

long twelve(long a, long b, long c, long d, long e, long f, long g, long h, long i, long j, long k, long l) {
  return a + b + c + d + e + f + g + h + i + j + k * 100 + l * 1000;
}

long big_frame(int n) {
  int a[100000];
  int i;
  long s = 0;
  for (i = 0; i < 100000; i++) a[i] = i % 1000 + n;
  for (i = 0; i < 100000; i++) s += a[i];
  char tail[40];
  double d = 2.5;
  tail[39] = 9;
  return s + tail[39] + (long)d + twelve(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, s % 7, n);
}

int medium(int x) {
  char pad[5000];
  pad[4999] = (char)x;
  int y = x * 2;
  float f = 1.5f;
  return pad[4999] + y + (int)f + (int)twelve(1, 1, 1, 1, 1, 1, 1, 1, 1, 1, y, x);
}

int main(void) {
  printf("%d\n", fib(20));
  printf("%ld\n", big_frame(3));
  printf("%d\n", medium(4));
  return 0;
}
