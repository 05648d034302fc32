/* The initializers fold: g is 11 and k is 6, as C follows B = 5. */
int g = 3 * 4 - 1;
int h[4];
enum { A, B = 5, C } x;
int k = C;
