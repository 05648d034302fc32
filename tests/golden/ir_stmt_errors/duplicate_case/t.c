/* Case values within one switch must differ, and 1 appears twice. */
int main(void) { switch (1) { case 1: case 1: return 0; } return 1; }
