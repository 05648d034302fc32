/* The unnamed parameter still takes an argument position, so b is the second. */
int f(int, int b) { return b; }
int g(void) { return 0; }
