// Variadic functions defined in the program: their named parameters,
// floating ones included, arrive as in any other call.
int printf(const char *fmt, ...);

double twice(double x, ...) { return x * 2; }
double pick(int n, double a, float b, ...) { return n ? a : b; }
long count(long n, ...) { return n + 1; }

int main(void) {
  printf("%.2f\n", twice(1.25, 7, 2.5));
  printf("%.2f %.2f\n", pick(1, 3.5, 0.25f, 9.0), pick(0, 3.5, 0.25f));
  printf("%ld\n", count(41, 1.0, 2.0));
  printf("%.1f %d %.1f\n", twice(0.5), 3, twice(4.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0));
  return 0;
}
