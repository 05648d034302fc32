// vorn-args: -Wl,-lm
int printf(const char *fmt, ...);
double sqrt(double x);

// The four values in main sum to 9.375, so the result is 2.34375. With n of 0 it is a NaN.
double average(double *v, int n) {
  double s = 0;
  int i;
  for (i = 0; i < n; i++) s += v[i];
  return s / n;
}

float scale(float x) { return x * 2.0f; }

int main(void) {
  double v[4];
  v[0] = 1.5; v[1] = -2.25; v[2] = 10; v[3] = 0.125;
  printf("%f\n", average(v, 4));
  printf("%f %f\n", sqrt(2.0), sqrt(16));
  double zero = 0.0;
  // A NaN is unequal even to itself and fails ordered comparisons, so the next line prints 0 1 0
  // 0.
  double nan = zero / zero;
  printf("%d %d %d %d\n", nan == nan, nan != nan, nan < 1.0, nan >= 1.0);
  double negz = -0.0;
  // Negative zero equals 0.0; only the sign of the infinity from the division tells them apart.
  printf("%d %f\n", negz == 0.0, 1.0 / negz < 0 ? -1.0 : 1.0);
  double posz = 0.0;
  printf("%f %f\n", 1.0 / -posz, 1.0 / -negz);
  float fa[2];
  fa[0] = 1.5f;
  fa[1] = 2.25f;
  printf("%f %f\n", fa[0] + fa[1], fa[1]);
  float s = scale(1.5f);
  printf("%f\n", s);
  double x = 1e10;
  printf("%f %d\n", x / 3, (int)(x / 1e9));
  printf("%d %d %d\n", 1.5 < 2.5, 2.5 <= 2.5, -1.0 > 0.0);
  double acc = 1;
  int i;
  for (i = 0; i < 10; i++) acc *= 1.5;
  printf("%.6f\n", acc);
  // A NaN compares unequal to zero, so it counts as true.
  if (nan) printf("nan is true\n");
  if (!zero) printf("zero is false\n");
  return 0;
}
