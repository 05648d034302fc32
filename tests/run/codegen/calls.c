// vorn-args: -Wl,-lm
// Calls: variadic printf with doubles, many integer and double arguments
// on the stack, float arguments and results in single precision.
int printf(const char *fmt, ...);
// Both roots need a prototype in scope. Without one, 2.0f would not be passed or returned as a
// float.
float sqrtf(float x);
double sqrt(double x);

// The weights restart at p. The integers 1 to 10 add 385 and the doubles 0.5 to 8.5 add 262.5,
// giving 647.5, so a swapped or lost argument changes the sum.
double sum19(int a, int b, int c, int d, int e, int f, int g, int h, int i, int j,
             double p, double q, double r, double s, double t, double u, double v, double w, double x) {
  return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g + 8 * h + 9 * i + 10 * j +
         p + 2 * q + 3 * r + 4 * s + 5 * t + 6 * u + 7 * v + 8 * w + 9 * x;
}

float fmix(float a, double b, float c, int d, float e, float f, float g, float h, float i, float j, float k) {
  return a + b + c + d + e + f + g + h + i + j * 10 + k * 100;
}

// Each cast truncates before adding, so 2.9 counts as 2 and 4.9 as 4. The call in main gives 45 +
// 1000 + 123 = 1168.
long mixed(long a, double b, long c, double d, long e, long f, long g, long h, long i, long j, double k) {
  return a + (long)b + c + (long)d + e + f + g + h + i + j * 100 + (long)(k * 1000);
}

int main(void) {
  printf("%f %d\n", 1.5, 2);
  printf("%d %f %d %f %s\n", 1, 2.5, 3, -4.25, "end");
  printf("%.1f\n", sum19(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5));
  printf("%f %f\n", sqrtf(2.0f), sqrt(2.0));
  float r = sqrtf(2.0f);
  // Prints 0, since the nearest float to the root lies slightly below it and its square falls
  // short of 2.
  printf("%d\n", r * r == 2.0f);
  printf("%f\n", fmix(1.5f, 2.25, 3.0f, 4, 0.5f, 0.25f, 0.125f, 1.0f, 2.0f, 3.0f, 4.0f));
  printf("%ld\n", mixed(1, 2.9, 3, 4.9, 5, 6, 7, 8, 9, 10, 0.123));
  printf("%.3f %.3f %d\n", 1.0f / 3.0f, (double)(1.0f / 3.0f), (int)2.99f);
  return 0;
}
