// C's conversions and operator rules: widths, signedness, pointer scaling,
// conversions on assignment, return and arguments, short-circuits, bit-fields.
int printf(const char *fmt, ...);
// Main calls this before its definition, so this prototype is what turns the int 3 into 3.0.
double halve(double);
char *strcpy(char *, const char *);

struct rec { int id; char name[12]; double w; };
// The signed fields hold -4 to 3 and -32 to 31, the unsigned one 0 to 31.
struct bits { int lo : 3; unsigned mid : 5; int hi : 6; };

long glong = 5;
char gchar = 'a';
double gdbl = 1.5;
int calls;

// Counts its calls so that main can tell whether an operand was evaluated at all.
int bump(void) { calls++; return 1; }
double as_double(int n) { return n; }
int from_double(double d) { return d; }
long mul_long(long a, int b) { return a * b; }
unsigned char to_uchar(int x) { return x; }
double takes_double(double x) { return x / 4; }

int main(void) {
  long big = 1L << 40;
  unsigned u = 3000000000u;
  printf("%ld %u %u %d\n", big, u / 7, u % 7, (unsigned char)200 + 100);
  // The shift of u brings in zeros and gives 11, while -7 >> 1 keeps the sign and gives -4.
  printf("%u %d %d\n", u >> 28, -7 >> 1, (u > 5) + (-1 < 1));
  long x = 2000000000;
  printf("%ld %ld\n", x * 3, mul_long(3000000000L, 4));

  int i = 7;
  double d = i;
  int n = 2.9;
  int m = -2.9;
  printf("%.2f %d %d %.2f %d\n", d, n, m, as_double(3), from_double(-4.75));
  printf("%.4f %.4f %d\n", halve(3), takes_double(3), to_uchar(511));
  unsigned long ul = 1;
  ul = ul << 63;
  double dul = ul;
  // Near 2^63 doubles lie 2048 apart, so the sum is exact. It is beyond the range of long and
  // needs the unsigned conversion.
  unsigned long back = dul + 2048.0;
  printf("%.1f %lu\n", dul, back);
  unsigned ub = 4000000000.0;
  printf("%u\n", ub);

  signed char sc = -5;
  char *cp = (char *)&sc;
  printf("%d %d\n", *cp, sc * 2);

  int arr[5] = {10, 20, 30, 40, 50};
  int *p = arr, *q = arr + 4;
  int sum = 0;
  for (p = arr; p < arr + 5; p++) sum += *p;
  // Pointer difference counts elements, not bytes: q - arr is 4.
  printf("%d %ld %d %d\n", sum, (long)(q - arr), *(q - 1), q[-2]);
  double ds[4] = {0.5, 1.5, 2.5, 3.5};
  double *dp = ds;
  dp += 2;
  printf("%.1f %.1f", *dp, dp[-1]);
  --dp;
  printf(" %.1f\n", *dp);

  struct rec r;
  struct rec *rp = &r;
  strcpy(r.name, "vorn");
  r.name[0] = 'V';
  rp->w = 2.25;
  printf("%s %c %d %.2f\n", r.name, rp->name[3], (int)sizeof r.name, r.w);

  glong += 10;
  gchar++;
  gdbl += 1;
  ++gdbl;
  printf("%ld %c %.1f\n", glong, gchar, gdbl);

  calls = 0;
  int z = 0 && bump();
  int o = 1 || bump();
  // The only one of the three that calls bump, so calls ends at 1.
  int t = 1 && bump();
  printf("%d %d %d %d\n", z, o, t, calls);

  double half = 0.5;
  long wide = 1L << 33;
  char *np = 0;
  printf("%d %d %d %d\n", !half, !wide, !np, half && wide);
  // Both arms take the common type double, whichever is chosen.
  double pick = i > 3 ? 2.5 : 1;
  char *s = i > 3 ? "yes" : "no";
  printf("%.1f %s\n", pick, s);

  struct bits b;
  b.lo = 0;
  b.mid = 0;
  b.hi = 0;
  b.lo = -3;
  b.mid = 31;
  b.hi = -20;
  // 31 + 1 does not fit in five bits and wraps to 0, and the neighbouring fields must stay
  // untouched.
  b.mid++;
  b.hi += 5;
  b.lo--;
  printf("%d %d %d\n", b.lo, b.mid, b.hi);

  short sh = 32767;
  // The addition happens in int and gives 32768; storing it back wraps to -32768. Likewise w goes
  // from 260 to 4.
  sh++;
  unsigned char w = 250;
  w += 10;
  char c = 'x';
  c -= 1;
  printf("%d %d %c\n", sh, w, c);
  return 0;
}

// Defined after its use: calls convert through the prototype above.
double halve(double v) { return v / 2; }
