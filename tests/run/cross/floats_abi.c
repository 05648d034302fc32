// float and double across calls in both directions: single-precision
// parameters and results, rounding on assignment, and libc's variadic
// printf taking promoted floats.
// vorn-args: -Wl,-lm
int printf(const char *fmt, ...);
float sqrtf(float);
double sqrt(double);

float half(float x) { return x / 2; }
float add3(float a, float b, float c) { return a + b + c; }
double mix(float a, double b, float c, double d) { return a * b + c * d; }
float nine(float a, float b, float c, float d, float e, float f, float g, float h, float i) {
  return a + b + c + d + e + f + g + h + i * 100;
}
float round_trip(double d) { float f = d; return f; }

int main(void) {
  float f = 1.1f;
  double d = f;
  printf("%.10f %.10f\n", half(3.0f), d);
  printf("%.7f\n", add3(0.1f, 0.2f, 0.3f));
  printf("%.6f\n", mix(1.5f, 2.25, -0.5f, 4.0));
  printf("%.3f\n", nine(1, 2, 3, 4, 5, 6, 7, 8, 9));
  printf("%.10f\n", round_trip(1.0 / 3.0));
  printf("%.7f %.15f\n", sqrtf(2.0f), sqrt(2.0));
  float arr[2];
  arr[0] = 0.1f;
  arr[1] = arr[0] * 3;
  printf("%.9f %.9f %d\n", arr[0], arr[1], (int)sizeof arr);
  return 0;
}
