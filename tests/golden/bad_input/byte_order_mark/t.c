/*
 * main returns 0 once H expands from the included header.
 */
#include "h.h"
int main(void) { return H; }
