/* Values fill a struct in member order but only a union's first member, here i. */
int main() {
  struct { int a; char b; long c; } s = {1, 2, 3};
  union { int i; double d; } u = {3};
  int n = {4};
  long v = 1;
  return 0;
}
