// printf declared without a parameter list keeps its variadic prototype.
int printf();
int main(void) {
  printf("%g %d %g %ld %s\n", 0.25, -9, 1.75f, 1L << 40, "ok");
  return 0;
}
