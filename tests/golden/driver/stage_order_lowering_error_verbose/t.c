/* f reads a 40-bit field, wider than its int result; g is plain code after it. */
struct S { long a : 40; };
int f(struct S *s) { return s->a; }
int g(void) { return 1; }
