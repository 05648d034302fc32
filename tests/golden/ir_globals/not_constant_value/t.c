/* x is a variable, not a constant, so it cannot initialize a[1]. */
int x;
int a[2] = {1, x};
