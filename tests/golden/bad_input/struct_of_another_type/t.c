/* A struct of the same type can initialize an object, member or element; q has another type than
   a. */
struct P { int x; int y; };
struct Q { long a; long b; long c; };
union U { int x; };
struct O { struct P p; int k; };
struct P gp = {1, 2};
int main(void) {
  struct P a = gp;
  struct O o = {a, 4};
  struct P pair[2] = {gp, a};
  union U u = {5};
  struct Q q = a;
  return a.x + o.k + pair[1].y + u.x + (int)q.c;
}
