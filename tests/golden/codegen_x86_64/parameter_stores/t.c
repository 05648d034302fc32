/* Integers and doubles are counted separately: b and d to h fill six integer registers, so i and j
   use the stack. */
double f(double a, int b, double c, long d, int e, int f, int g, int h, int i, int j, double k) {
  return a;
}
