/* Widths must be constant and not negative, and zero only when unnamed; ok folds to 32. */
enum { N = -1 };
int v;
struct S {
  int n : N;
  int : -3;
  int z : 0;
  int : 0;
  int x : v;
  int ok : 3 * 10 + 2;
};
