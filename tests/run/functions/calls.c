/* Exercises calls with many or mixed arguments, self and mutual recursion, and state kept between
   calls. main prints the results and returns fib(10), which is 55, as its exit status. */
int printf(const char *fmt, ...);

int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

/* Distinct weights make swapped arguments change the sum; 1 to 8 in order give 204. */
long many(long a, long b, long c, long d, long e, long f, long g, long h) {
  return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g + 8 * h;
}

/* Nine of the parameters are doubles, one more than the eight floating-point argument registers of
   x86-64 and AArch64. */
double mixed(int a, double b, long c, double d, int e, double f, double g, double h, double i,
             double j, double k, double l) {
  return a + b + c + d + e + f + g + h + i + j + k + l;
}

double odd_stack(long a, long b, long c, long d, long e, long f, long g) {
  printf("%f\n", 2.5);
  return a + b + c + d + e + f + g;
}

int counter(void) {
  static int n = 0;
  n++;
  return n;
}

int even(int n);
/* n must not be negative, since the recursion stops only at 0. */
int odd(int n) { return n == 0 ? 0 : even(n - 1); }
int even(int n) { return n == 0 ? 1 : odd(n - 1); }

void nothing(void) {}

int main(void) {
  printf("%d\n", fib(20));
  printf("%ld\n", many(1, 2, 3, 4, 5, 6, 7, 8));
  printf("%f\n", mixed(1, 2.5, 3, 4.5, 5, 6.5, 7.5, 8.5, 9.5, 10.5, 11.5, 12.5));
  printf("%f\n", odd_stack(1, 2, 3, 4, 5, 6, 7));
  counter();
  counter();
  printf("%d\n", counter());
  printf("%d %d\n", even(10), odd(7));
  nothing();
  printf("%f %d\n", 1.5, 2);
  printf("%d %f %d %f %ld\n", 1, 2.0, 3, 4.0, 5L);
  return fib(10);
}
