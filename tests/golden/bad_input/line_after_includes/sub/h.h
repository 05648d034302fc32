// header
#define A 1

int h(void) { return zz; }
