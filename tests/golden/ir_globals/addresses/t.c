/* These initializers reduce to a constant or a symbol plus an offset: with 4-byte ints, &t[3] - 2
   is t plus 4 bytes and &s.arr[1] is s plus 8. */
int t[4];
struct P { int x; int arr[3]; } s;
char *m = "hi";
char *names[] = {"a", "b", 0};
int *p = &t[1];
int *q = t;
int *r = t + 3;
int *back = &t[3] - 2;
int *px = &s.x;
int *pa = &s.arr[1];
char *lit = "xyz" + 1;
char *bytes = (char *)&s + 2;
struct N { int v; struct N *next; } self = {1, &self};
int *braced = {&t[2]};
int *null = 0;
long as_long = (long)&t[2];
/* Static locals follow the same rule; loop can point to itself because its scope starts before its
   initializer. */
int f(void) {
  static int *sp = &t[0];
  static struct N loop = {2, &loop};
  static int **psp = &sp;
  return *sp + loop.v + **psp;
}
