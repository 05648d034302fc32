/* Float mixed with float or int stays float; a double operand such as 0.1 widens the result, as
   does passing to printf. */
int printf(const char *fmt, ...);
float sum(float a, int i) { return a + 1.5f - i; }
int same(float q) { return (q + 1.0f) == q; }
double wide(float a) { return a * 0.1; }
float neg(float a) { return -a; }
/* With the usual sizes this is 4 + 8 = 12. */
long size(void) { return sizeof(1.0f) + sizeof(1.0f * 2.0); }
void show(float a) { printf("%f %f\n", a, 0.5f); }
float pick(int c) { return c ? 0.25f : 1; }
