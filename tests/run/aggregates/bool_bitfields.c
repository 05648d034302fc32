// A _Bool bit-field holds 0 or 1: a value stored into it (by assignment,
// ++/--, compound assignment, or a local or global initializer) is converted
// to _Bool first, not cut to the field's width. An assignment to a field
// narrower than an int has an int value, also when the field is unsigned.
int printf(const char *fmt, ...);
struct F { _Bool a : 1; unsigned b : 3; _Bool c : 1; };
struct F g = {2, 9, 4};
struct U { unsigned f : 3; _Bool b : 1; unsigned w : 32; } u;
int main(void) {
  struct F s = {6, 10, 0}; struct F t;
  double h = 0.25; int x = 2;
  t.a = 0; t.c = 0;
  printf("%d %d %d | %d %d %d |", g.a, g.b, g.c, s.a, s.b, s.c);
  s.a = 2; s.c = h; t.a = x; t.c = -1;
  printf(" %d %d %d %d |", s.a, s.c, t.a, t.c);
  s.a = 0; s.a++; s.a++; t.a = 0; t.a--; s.c += 2; t.c = (s.a = 4);
  printf(" %d %d %d %d\n", s.a, t.a, s.c, t.c);
  long l = (u.f = 2) - 5, m = (u.b = 1) - 2, n = (u.w = 2) - 5, o = u.f - 5;
  printf("%ld %ld %ld %ld\n", l, m, n, o);
  return 0;
}
