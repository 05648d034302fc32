// vorn-args: -Wl,-lm
// float arguments, parameters and results across calls: the maths library's
// float functions, and float functions compiled together with their callers.
int printf(const char *, ...);
float sqrtf(float);
float fabsf(float);
float powf(float, float);
float floorf(float);
float fmaxf(float, float);
double sqrt(double);

float ident(float x) { return x; }
float third(void) { return 1.0 / 3.0; }
float scale(float x, int n, double d) { return x * n + d; }
double widen(float x) { return x; }
float mixed(int a, float b, long c, double d, float e) { return a + b + c + d + e; }

// Ten float parameters: the last two arrive on the stack.
float ten(float a, float b, float c, float d, float e, float f, float g, float h, float i, float j) {
  return a - b + c - d + e - f + g - h + i * 0.5f - j * 0.25f;
}

// Stack arguments mixing floats, doubles and integers.
double spill(double a, double b, double c, double d, double e, double f, double g, double h, float i, int j,
             double k, float l) {
  return a + b + c + d + e + f + g + h + i + j + k + l;
}

float sum_down(float x, int n) { return n == 0 ? x : sum_down(x + 0.1f, n - 1); }

float half_of(float x) { return x / 2; }

double later();

int main(void) {
  float y = 2.0f, neg = -2.5f;
  printf("%f\n", sqrtf(2.0f));
  printf("%f %f %f\n", sqrtf(y), sqrtf(y * 8), sqrtf(9));
  printf("%f %f %f\n", fabsf(neg), fabsf(-0.0f), fabsf(1e30f));
  printf("%f %f %f\n", powf(y, 10.0f), powf(1.5f, 2), powf(2, 0.5f));
  printf("%f %f\n", floorf(neg), fmaxf(neg, y));
  printf("%f %.10f %.10f\n", ident(1.5f), ident(0.1f), (double)ident(0.1));
  printf("%.10f %d\n", third(), third() == (float)(1.0 / 3.0));
  printf("%f %f\n", scale(1.25f, 3, 0.5), widen(0.1f));
  printf("%f\n", mixed(1, 2.5f, 3, 4.25, 5.125f));
  printf("%f\n", ten(1, 2, 3, 4, 5, 6, 7, 8.5f, 9, 10));
  printf("%f\n", spill(1, 2, 3, 4, 5, 6, 7, 8, 9.5f, 10, 11, 12.25f));
  printf("%.6f\n", sum_down(0, 10));
  printf("%f %f\n", half_of(half_of(9)), sqrtf(fabsf(powf(-2, 3))) * ident(y));
  // A call without a prototype promotes its float argument to double.
  printf("%f\n", later(y, 0.75f));
  float r = sqrtf(y);
  double d = sqrt(y);
  printf("%d %d\n", r == (float)d, (double)r == d);
  return ident(3.5f) == 3.5f ? 0 : 1;
}

double later(double a, double b) { return a * b; }
