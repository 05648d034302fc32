/* Whatever lacks an initializer becomes zero, so a[1], s[3] and c.b add up to 0. */
struct S { int a; long b; };
int main() {
  int a[4] = {1};
  char s[4] = "hi";
  struct S z = {0};
  struct S c = z;
  return a[1] + s[3] + (int)c.b;
}
