/* Both functions use 1.5, so one pooled constant can serve them. */
double one(void) { return 1.5; }
double two(double x) { return x * 1.5; }
