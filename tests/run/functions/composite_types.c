// A function declared in a block without a parameter list keeps the
// prototype in view, so its calls convert their arguments; printf declared
// the old way still takes its arguments as a variadic call does.
double half(double x);
long scaled(long v, double f, char *tag);

int use_half(void) {
  double half();
  long scaled();
  int printf();
  printf("%g %g %ld\n", half(3), half(7L), scaled(4, 5, "s"));
  {
    double half();
    printf("%g %.3f %d %c\n", half('a'), 2.5f, (char)-3, 'q');
  }
  return 0;
}

int main(void) {
  int printf();
  printf("%g %d %g %g %ld\n", 1.5, 7, 2.25f, -0.5, 123456789012L);
  return use_half();
}

double half(double x) { return x / 2; }
long scaled(long v, double f, char *tag) { return v * (long)(f * 10) + *tag; }
