// Struct and union values inside expressions: the value of an assignment,
// of a comma expression and of a conditional, copied on by an enclosing
// assignment or initializer, and members read from them.
int printf(const char *fmt, ...);

struct S { int a; long b; char c; };
union P { int i; char bytes[12]; };
struct Big { long v[12]; int n; };
struct S g = {1, 2, 3};

void show(const char *what, struct S *s) { printf("%s %d %ld %d\n", what, s->a, s->b, s->c); }

int main(void) {
  struct S l, m;
  int c = 1;
  l = (0, (m = g));
  show("l", &l);
  g.a = 7;
  m = (g = (0, l));
  show("m", &m);
  show("g", &g);
  g.c = 11;
  printf("%d %d\n", (m = g).c, (0, g).a);
  printf("%ld\n", (c ? l : m).b + (c, m).b);
  struct S s1 = {4, 5, 6}, s2 = {7, 8, 9}, s;
  s = c ? s1 : s2;
  show("s", &s);
  s = !c ? s1 : s2;
  show("s", &s);
  s = c ? (s1.a = 40, s1) : s2;
  show("s", &s);
  struct S t = c > 0 ? s2 : (l = s1);
  show("t", &t);
  struct S u = (m = s1 = s2);
  show("u", &u);
  show("s1", &s1);
  struct S arr[2] = {s1, (0, g)};
  show("a0", &arr[0]);
  show("a1", &arr[1]);
  arr[c] = c ? arr[0] : arr[1];
  show("a1", &arr[1]);
  struct S *ps = &s;
  *ps = (l.a = 99, l);
  show("ps", ps);
  s = s;
  s = c ? s : t;
  show("s", &s);

  union P p1, p2;
  p1.i = 0x01020304;
  p2 = (c, p1);
  printf("%x %d\n", p2.i, (c ? p1 : p2).bytes[0]);

  struct Big b1, b2, b3;
  for (int i = 0; i < 12; i++) b1.v[i] = i * i;
  b1.n = 5;
  b3 = (b2 = b1);
  b2.v[3] = 0;
  b1 = c ? b2 : b3;
  printf("%ld %ld %ld\n", b1.v[3], b3.v[11], (0, b2).v[4]);
  b1.n = 8;
  int n = (b3 = b1).n;
  printf("%d %ld\n", n, b3.v[3]);
  return 0;
}
