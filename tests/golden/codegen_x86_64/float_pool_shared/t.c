/* 1.5 recurs in all three functions, so the constant pool needs it once. */
double one(void) { return 1.5; }
double two(void) { return 1.5 + 0.0 * 0; }
double three(double x) { return x * 1.5; }
