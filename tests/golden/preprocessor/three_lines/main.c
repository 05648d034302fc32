#include "header.h"
#define N 3
int y = N; // three
