/* Arrays and a string literal as assignment targets, followed by pointer, struct and element
   targets that C allows. */
typedef int Pair[2];
struct S { int v[3]; char name[4]; } s, t;
int a[2], b[2];
Pair c, d;
int *p;
int grid[2][];
int main(void) {
  a = b;
  c = d;
  s.v = t.v;
  a += 1;
  s.name = "abc";
  "abc" = p;
  p = a;
  s = t;
  a[0] = b[1];
  *a = 3;
  return a[0];
}
