// Literals with an f suffix have type float: float arithmetic is carried out
// in single precision, and a float value reaches a variadic call as the
// double of the rounded float.
int printf(const char *fmt, ...);

float g_third = 1.0f / 3.0f;
float g_chain = 1.0f / 3.0f * 3.0f - 1.0f;
double g_mixed = 1.0f / 3.0;
float g_big = 16777217;
float g_neg = -0.1f;
float g_table[3] = {0.1f, 0.2f + 0.1f, 1e-3f};
double g_d = 0.1f;
struct P { float x; double y; };
struct P g_p = {0.1f + 0.2f, 0.1f + 0.2f};
double g_int_times = 16777217 * 1.0f;

float half(float x) { return x * 0.5f; }
float add_one(float x) { return x + 1.0f; }
double widen(float x) { return x; }
float pick(int c, float a, float b) { return c ? a : b; }
float sum3(float a, float b, float c) { return a + b + c; }
float narrow_arg(float x) { return x; }

int main(void) {
  float q = 16777216.0f;
  float one = 1;
  int big = 16777217;
  int i = 3;
  double d = 0.1;

  // Usual arithmetic conversions: float op float and float op int are float,
  // float op double is double.
  printf("%d %d %d\n", (q + 1.0f) == q, (q + one) == q, (q + 1.0) == q);
  printf("%d %d\n", (q + 1) == q, (0.5f + big) == q);
  printf("%a %a %a\n", 0.1f + 0.2f, 0.1f * 3, 0.1f + d);
  printf("%a %a\n", 1.0f / 3.0f, 2.0f / i);
  printf("%a %a\n", 0.1f * 0.1f + 0.1f, (0.1f + 0.2f) * 3.0f);

  // sizeof
  printf("%d %d %d %d %d\n", (int)sizeof(1.0f), (int)sizeof(q * 2.0f), (int)sizeof(1.0f + 1),
         (int)sizeof(1.0f + 1.0), (int)sizeof(-1.0f));
  printf("%d %d\n", (int)sizeof(i ? 1.0f : 2.0f), (int)sizeof(i ? 1.0f : 2.0));

  // Initializers: locals, arrays, globals.
  float l_third = 1.0f / 3.0f;
  float l_arr[2] = {0.1f * 3.0f, 1.0f / 3.0f * 3.0f - 1.0f};
  printf("%a %a %a %a\n", l_third, g_third, g_chain, g_mixed);
  printf("%a %a %a %a %a\n", l_arr[0], l_arr[1], g_big, g_neg, g_d);
  printf("%a %a %a\n", g_table[0], g_table[1], g_table[2]);
  static float s_third = 1.0f / 3.0f + 1.0f;
  struct P l_p = {0.1f * 3.0f, 0.1f * 3.0f};
  printf("%a %a %a %a %a %a\n", s_third, l_p.x, l_p.y, g_p.x, g_p.y, g_int_times);

  // Integers of every width meet a float as a float, rounded once.
  unsigned u = 4294967295u;
  unsigned long ul = 18446744073709551615ul;
  long wide = (1L << 53) + 1;
  printf("%a %a %a %a\n", u * 1.0f, ul * 1.0f, wide + 0.0f, big * 1.0f);

  // Arguments to float parameters, returns and variadic promotion.
  printf("%a %a %a %a\n", half(3.0f), add_one(q), widen(0.1f), narrow_arg(0.1));
  printf("%a %a\n", sum3(0.1f, 0.2f, 0.3f), sum3(q, 1.0f, 1.0f));
  printf("%a %a\n", pick(1, 0.1f, 2), pick(0, 0.1f, 16777217));

  // Conditional operator.
  float c1 = i > 2 ? 0.1f : 0.2f;
  printf("%a %a %d\n", c1, (i > 2 ? 0.1f : 0.2f) + 0.2f, (i ? q : 1.0f) + 1.0f == q);
  printf("%a\n", i ? 0.1f : 0.1);

  // Compound assignment and increments.
  float acc = 0;
  int k;
  for (k = 0; k < 10; k++) acc += 0.1f;
  printf("%a\n", acc);
  float m = 3.0f;
  m *= 0.1f;
  m -= 0.2f;
  m /= 3.0f;
  printf("%a\n", m);
  printf("%a\n", (m += 0.1f));
  m += 0.1;
  d += 0.1f;
  i += 0.5f;
  i *= 1.5f;
  printf("%a %a %d\n", m, d, i);
  float p = q;
  int pre = ++p == q;
  int post = p++ == q;
  printf("%d %d %a\n", pre, post, p);
  p = q;
  int down = --p == q - 1.0f;
  printf("%d %a\n", down, p);

  // Comparisons: a float compared with an integer or a float constant is
  // compared as a float.
  printf("%d %d %d %d\n", q == big, q < big, 0.1f == 0.1, 0.1f == (float)0.1);
  printf("%d %d %d\n", 0.1f < 0.1, 1.0f > 0.5f, -q < -big);

  // An assignment to a float has the stored float as its value.
  float as;
  double ad;
  printf("%d %d\n", (as = 0.1) == 0.1f, (as = 0.1) == 0.1);
  printf("%a %a\n", ad = (as = 0.1), (as = 0.1f) + 0.2f);

  // Negation stays float.
  printf("%a %a %d\n", -0.1f, -0.1f + 0.3f, -q - 1.0f == -q);

  // Suffix forms: F, exponents, a trailing point, the largest float, and
  // values that overflow or underflow float but not double.
  printf("%a %a %a %a %a\n", 1.5F, 1e-3f, 2.f, 3.4028235e38f, 1e-3F * 1e-3F);
  printf("%a %a %d\n", 1e-50f, -1e-46f, 1e40f > 3.4028235e38f);

  // l and L: long double is double here; the value is the double one.
  printf("%a %a\n", (double)0.1L, (double)(1.0l / 3));
  return 0;
}
