#define N 1
int a = N;

#if 1
int b;
#endif
last