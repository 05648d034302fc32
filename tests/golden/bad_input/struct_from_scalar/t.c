/* The list {1, 2, 3} flattens into p.x, p.y and k, while a lone int cannot initialize r. */
struct P { int x; int y; };
struct O { struct P p; int k; };
int main(void) {
  int n = 3;
  struct P a = {1, 2};
  struct O o = {a, 4};
  struct O e = {1, 2, 3};
  struct P r = n;
  return r.x + o.k + e.k;
}
