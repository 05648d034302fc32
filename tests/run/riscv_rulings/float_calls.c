// Floating arguments in registers, beyond the eighth, to variadic
// functions, and float (single precision) arguments and results.
// vorn-args: -Wl,-lm
int printf(const char *, ...);
float sqrtf(float);
double sqrt(double);

// Eight doubles fit the floating argument registers, so a9 travels elsewhere. Different weights
// reveal swapped arguments: 1 to 9 give 285.
double f9(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9) {
  return a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9;
}

// On RISC-V d1 to d8 use up the floating registers, d9 and d10 move to integer registers, and i7,
// i8, i9 and d11 end up on the stack. With 1 to 20 the result is 220458.
double mixed(int i1, double d1, int i2, double d2, double d3, double d4, double d5, double d6, double d7,
             double d8, double d9, double d10, long l3, int i4, int i5, int i6, int i7, int i8, int i9, double d11) {
  return i1 + d1 + i2 + d2 + d3 + d4 + d5 + d6 + d7 + d8 + d9 * 10 + d10 * 100 + l3 + i4 + i5 + i6 + i7 + i8 +
         i9 * 1000 + d11 * 10000;
}

float half(float f) { return f / 2; }
float fsum(float a, float b, float c, float d, float e, float f, float g, float h, float i, float j) {
  return a + b + c + d + e + f + g + h + i * 10 + j * 100;
}

int main(void) {
  printf("%f %d\n", 1.5, 2);
  printf("%f %f %f %f %f %f %f %f %f %f\n", 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0);
  // RISC-V passes variadic doubles by the integer rules, so integers and doubles share one
  // sequence of registers and stack slots.
  printf("%d %f %d %f %s %f %ld %f %d %f %d\n", 1, 0.5, 2, 0.25, "x", 0.125, 3L, 4.5, 5, 6.5, 7);
  printf("%.1f\n", f9(1, 2, 3, 4, 5, 6, 7, 8, 9));
  double d = 1.25;
  printf("%.2f\n", f9(d, d, d, d, d, d, d, d, d));
  printf("%.1f\n", mixed(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20));
  printf("%.6f %.6f\n", sqrtf(2.0f), sqrt(2.0));
  float x = sqrtf(2.0f);
  printf("%d %.9f\n", x == sqrtf(2.0f), (double)x);
  printf("%.3f %.3f\n", half(3.0f), fsum(1, 2, 3, 4, 5, 6, 7, 8, 9, 10));
  float third = 1.0f / 3.0f;
  double dthird = third;
  // Widening keeps the float's rounding error: 0.333333343267, not 0.333333333333.
  printf("%.12f\n", dthird);
  return 0;
}
