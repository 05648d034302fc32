/* f returns a whole struct by value, copied from what s points to. */
struct S { int a; };
struct S f(struct S *s) { return *s; }
