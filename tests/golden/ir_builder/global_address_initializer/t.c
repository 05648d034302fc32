/* The address of x is a constant for C, though its number is settled at link or load time. */
int x;
int *p = &x;
