/* Conversions and pointer scaling: 2.9 truncates to 2, and p - q counts doubles, not bytes. */
long shifted(void) { return 1L << 40; }
unsigned divided(unsigned u) { return u / 7; }
double widened(int i) { double d = i; return d; }
int narrowed(void) { int n = 2.9; return n; }
long diff(double *p, double *q) { return p - q; }
int walk(char *s) { int n = 0; while (*s) { s++; n++; } return n; }
