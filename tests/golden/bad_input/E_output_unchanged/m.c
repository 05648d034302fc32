/*
 * Preprocessing leaves the header's int b; followed by int a = 1;.
 */
#include "h.h"
#define X 1

int a = X;
