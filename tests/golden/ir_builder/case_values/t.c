/* The labels fold to 97, -1, 3, 6 and 4, all distinct as a switch requires. */
enum { K = 3 };
int f(int x) {
  switch (x) {
  case 'a': return 1;
  case -1: return 2;
  case K: return 3;
  case 2 * 3: return 4;
  case 1 << 2: return 5;
  }
  return 0;
}
