// The type of floating arithmetic: float when neither operand is double,
// double otherwise; integers meeting a float give float.
int printf(const char *fmt, ...);

int main(void) {
  float f = 1.5f, g = 2.0f;
  double d = 2.0;
  int i = 3;
  long l = 4;
  printf("%d %d %d %d\n", (int)sizeof(f * 2), (int)sizeof(f + g), (int)sizeof(f - i), (int)sizeof(l / f));
  printf("%d %d %d %d\n", (int)sizeof(f * d), (int)sizeof(d + i), (int)sizeof(f + 1.0), (int)sizeof(i * l));
  printf("%d %d %d %d\n", (int)sizeof(-f), (int)sizeof(i ? f : g), (int)sizeof(i ? f : d), (int)sizeof(i ? f : i));
  printf("%d %d %d\n", (int)sizeof(f += 1), (int)sizeof(f++), (int)sizeof((f, g)));
  // The values: exact in float and double alike.
  float h = f * 2 + g / 4;
  printf("%.2f %.2f %.2f\n", h, f * g - i, (double)(l / f));
  return 0;
}
