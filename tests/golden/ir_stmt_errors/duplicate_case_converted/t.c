/* Case values convert to the type of x: 4294967297 is 2^32 + 1, which becomes 1 and meets the
   second label. */
int f(int x) { switch (x) { case 4294967297L: return 1; case 1: return 2; } return 0; }
