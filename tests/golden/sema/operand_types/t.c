/* Arithmetic and conditions need scalar operands, which s and u are not, and a bit-field has no
   address. */
struct S { int a; unsigned flags : 3; } s, *ps;
union U { int a; } u;
int f(int *p, double d) {
  if (s) return -s;
  d = ~u + !s;
  s++;
  p = &ps->flags;
  p = &s.a;
  return p * 2 + (int)s + d[p] + (s.a ? 1 : s);
}
