/* Eight integer registers carry arguments, so the ninth, x again, goes on the stack. */
long f9(long a, long b, long c, long d, long e, long f, long g, long h, long i);
long g(long x) { return f9(x, 2, 3, 4, 5, 6, 7, 8, x); }
