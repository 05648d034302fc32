/* MAX has two parameters, and top passes it three arguments. */
#define MAX(a, b) ((a) > (b) ? (a) : (b))
int top(int x, int y, int z) { return MAX(x, y, z); }
