// Calls with more arguments than registers, integer and floating classes
// interleaved, so that stack arguments, register counters and alignment of
// the outgoing area all matter.
int printf(const char *fmt, ...);

long ints12(long a, int b, long c, int d, long e, int f, long g, int h, long i, int j, long k, int l) {
  return a - b + c * 2 - d + e * 3 - f + g * 4 - h + i * 5 - j + k * 6 - l;
}

double dbl10(double a, double b, double c, double d, double e, double f, double g, double h, double i, double j) {
  return a + b * 2 + c * 3 + d * 4 + e * 5 + f * 6 + g * 7 + h * 8 + i * 9 + j * 10;
}

// Ten integers and nine doubles, interleaved.
double mixed19(int a1, double d1, long a2, double d2, int a3, double d3, long a4, double d4, int a5, double d5,
               long a6, double d6, int a7, double d7, long a8, double d8, int a9, double d9, long a10) {
  return a1 + d1 * 2 + a2 * 3 + d2 * 4 + a3 * 5 + d3 * 6 + a4 * 7 + d4 * 8 + a5 * 9 + d5 * 10 + a6 * 11 +
         d6 * 12 + a7 * 13 + d7 * 14 + a8 * 15 + d8 * 16 + a9 * 17 + d9 * 18 + a10 * 19;
}

// Narrow parameters beyond the registers keep their values.
int narrow(char a, short b, unsigned char c, unsigned short d, int e, char f, short g, unsigned char h,
           signed char i, unsigned short j) {
  return a + b + c + d + e + f + g + h + i + j;
}

unsigned long pass_through(unsigned long a, unsigned long b, unsigned long c, unsigned long d, unsigned long e,
                           unsigned long f, unsigned long g, unsigned long h, unsigned long i) {
  return i ^ a;
}

int main(void) {
  printf("%ld\n", ints12(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12));
  printf("%.3f\n", dbl10(0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5));
  printf("%.3f\n", mixed19(1, 0.25, 2, 0.5, 3, 0.75, 4, 1.0, 5, 1.25, 6, 1.5, 7, 1.75, 8, 2.0, 9, 2.25, 10));
  printf("%d\n", narrow(-1, -300, 200, 60000, 7, -128, 32767, 255, -5, 65535));
  printf("%lx\n", pass_through(0xF0F0F0F0F0F0F0F0UL, 2, 3, 4, 5, 6, 7, 8, 0x0FFFFFFFFFFFFFFFUL));
  // Variadic calls with many doubles and integers.
  printf("%f %d %f %ld %f %d %f %f %f %f %f %d\n", 1.5, 2, 2.5, 3L, 3.5, 4, 4.5, 5.5, 6.5, 7.5, 8.5, 9);
  printf("%d %d %d %d %d %d %d %d %d %.2f\n", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10.25);
  return 0;
}
