// Recursion: deep call chains keep their frames and return values apart.
int printf(const char *fmt, ...);

int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
// The inner call must finish before the outer one can start, as its result is an argument; ack(2,
// 3) is 9.
long ack(long m, long n) {
  if (m == 0) return n + 1;
  if (n == 0) return ack(m - 1, 1);
  return ack(m - 1, ack(m, n - 1));
}
double power(double x, int n) { return n == 0 ? 1.0 : x * power(x, n - 1); }
int depth(int n, int acc) {
  int local[16];
  // The mask keeps the index within the 16 slots. Each level adds acc % 7, so acc runs 1, 2, 4, 8,
  // 9.
  local[n & 15] = acc;
  if (n == 0) return acc;
  return depth(n - 1, acc + local[n & 15] % 7);
}

int main(void) {
  printf("%d\n", fib(20));
  printf("%ld\n", ack(2, 3));
  printf("%.4f\n", power(1.5, 10));
  printf("%d\n", depth(5000, 1));
  return 0;
}
