/* Bodies are kept by tag for the whole file: a body hiding an outer tag is
   refused rather than replacing the outer one. Bodies in separate
   functions are fine. */
struct T { int a; };
int f(void) { union T { double d; char c[16]; } u; return sizeof u; }
int g(void) { struct T t; return sizeof t; }
int h(void) { struct U { int q; } u; u.q = 3; return u.q; }
int k(void) { struct U { long q; } u; u.q = 4; return (int)u.q; }
