/* F twice; declares a function, not an object, and the later body defines it. */
typedef int F(int);
F twice;
int n;
int twice(int x) { return 2 * x; }
