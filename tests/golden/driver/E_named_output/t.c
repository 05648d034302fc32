/* After preprocessing, the declaration reads int x = 3;. */
#define N 3
int x = N;
