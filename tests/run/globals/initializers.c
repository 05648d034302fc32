/* Prints globals set from lists, strings and addresses, including elements and members that their
   initializers leave out and that therefore start as zero. */
int printf(const char *fmt, ...);

int t[] = {1, 2, 3};
/* The second row lacks a value, so grid[1][2] is 0. */
int grid[2][3] = {{1, 2, 3}, {4, 5}};
char s[] = "abc";
char padded[8] = "hi";
char *m = "hi";
int *p = &t[1];
struct Inner { int a; int b; };
struct S { int x; struct Inner in; double d; };
struct S g = {1, {2, 3}};
/* Only x is given for the second element, so many[1].in.a prints 0. */
struct S many[2] = {{7, {8, 9}, 1.5}, {10}};
double ds[3] = {0.5, 1};
long *lp = 0;
char *names[3] = {"zero", "one", "two"};

int main(void) {
  printf("%d %d %d %d\n", t[0], t[1], t[2], (int)sizeof(t));
  printf("%d %d %d %d\n", grid[0][2], grid[1][0], grid[1][1], grid[1][2]);
  printf("%s %d %s %d\n", s, (int)sizeof(s), padded, padded[5]);
  printf("%s %d\n", m, *p);
  printf("%d %d %d %f\n", g.x, g.in.a, g.in.b, g.d);
  printf("%d %d %f %d %d\n", many[0].in.b, many[1].x, many[0].d, many[1].in.a, lp == 0);
  printf("%f %f %f\n", ds[0], ds[1], ds[2]);
  printf("%s %s\n", names[2], names[0]);
  return 0;
}
