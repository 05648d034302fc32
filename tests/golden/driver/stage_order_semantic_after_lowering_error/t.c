// x is no function: the IR lowering refuses the call.
int f(int x) { return x(1); }
int g(void) { return nope; }
