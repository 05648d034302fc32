/* Int and long addition, int and double comparison, and the widening of a char. */
int add_int(int a, int b) { return a + b; }
long add_long(long a, long b) { return a + b; }
int le(int a, int b) { return a <= b; }
int gt(double a, double b) { return a > b; }
long widen(char x) { return (long)(char)x; }
