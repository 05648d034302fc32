/* P and Q have the same members yet are distinct types, so q does not fit a. */
struct P { int x; int y; };
struct Q { int x; int y; };
union U { int i; };
int main(void) {
  struct P a, b;
  struct Q q;
  union U u;
  int n = 1;
  struct P c = b;
  a = b;
  a.x = b;
  n = a;
  a = q;
  a = u;
  return c.x;
}
