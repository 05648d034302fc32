// Every comparison of doubles and floats against a NaN, an infinity and
// ordinary values, as values and as branch conditions.
int printf(const char *fmt, ...);

int main(void) {
  double zero = 0.0;
  double nan = zero / zero;
  double inf = 1.0 / zero;
  double v[5];
  v[0] = -1.5; v[1] = 0.0; v[2] = 2.0; v[3] = nan; v[4] = inf;
  int i, j;
  for (i = 0; i < 5; i++) {
    for (j = 0; j < 5; j++) {
      double a = v[i], b = v[j];
      printf("%d%d%d%d%d%d", a < b, a <= b, a > b, a >= b, a == b, a != b);
      printf(" %d%d%d%d", !(a < b), !(a >= b), (a < b) || (a == b), (a > b) && (a != b));
      if (a < b) printf(" lt"); else printf(" !lt");
      if (a >= b) printf(" ge"); else printf(" !ge");
      if (a != b) printf(" ne"); else printf(" !ne");
      float fa = (float)a, fb = (float)b;
      printf(" %d%d%d%d%d%d\n", fa < fb, fa <= fb, fa > fb, fa >= fb, fa == fb, fa != fb);
    }
  }
  // A floating value as a condition: NaN and -0.0 included.
  double conds[4];
  conds[0] = nan; conds[1] = -zero; conds[2] = 0.5; conds[3] = zero;
  for (i = 0; i < 4; i++) {
    if (conds[i]) printf("true "); else printf("false ");
    printf("%d %d\n", !conds[i], conds[i] ? 1 : 0);
  }
  int n = 0;
  double d = 3.0;
  while (d) { d = d - 1.0; n++; }
  printf("%d\n", n);
  return 0;
}
