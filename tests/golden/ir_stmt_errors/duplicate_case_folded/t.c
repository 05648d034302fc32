/* 1 << 2 folds to 4, so both labels hold the same value. */
int main(void) { switch (4) { case 1 << 2: case 4: return 0; } return 1; }
