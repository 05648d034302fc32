struct S { int a; };
int f(struct S s) { return s.a; }
int g(void) { return 1; }
