/* Matching signatures do not help: a function may have one body. */
int f(void) { return 1; }
int f(void) { return 2; }
int main(void) { return f(); }
