// The same operation on the same constants in float and in double: the two
// are different computations (one is rounded to float and passed as a
// float), so the optimizer must keep both.
int printf(const char *fmt, ...);

double twice(double x) { return 2 * x; }
float half(float x) { return x / 2; }
int below(double x) { return x < 7; }

int main(void) {
  float fneg = -0.5f;
  double dneg = twice(-0.5);
  int j = -0.125f;
  int i = below(-0.125);
  double dn = -0.25;
  float fn = half(-0.25f);
  float fq = 1.0f / 3.0f;
  double dq = 1.0 / 3.0;
  double dq2 = twice(1.0 / 3.0);
  float fs = 16777216.0f + 1.0f;
  double ds = 16777216.0 + 1.0;
  float fm = 0.1f * 3.0f;
  double dm = 0.1 * 3.0;
  printf("%g %g %d %d %g %g\n", fneg, dneg, j, i, dn, fn);
  printf("%.17g %.17g %.17g\n", fq, dq, dq2);
  printf("%.17g %.17g %.17g %.17g\n", fs, ds, fm, dm);
  printf("%g %g %.17g %.17g\n", twice(-0.5), half(-0.5f), half(1.0f / 3.0f), twice(1.0 / 3.0));
  return 0;
}
