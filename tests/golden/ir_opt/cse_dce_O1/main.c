/* With d at 0.1, main returns -1.5 < -2.5e-7, which is 1; the final return is unreachable. */
struct P { int x; int y; };
int main() {
  struct P s;
  s.x = 3;
  s.y = 4;
  double d = 0.1;
  double e = -2.5e-7;
  int unused = s.y * 2;
  if (d > 0.0) return -1.5 < e; else return -1.5 > e;
  return s.x + s.x + s.y + (int)(d * 1e21);
}
