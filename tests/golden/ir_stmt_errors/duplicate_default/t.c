/* One switch may hold at most one default label; this has two. */
int main(void) { switch (1) { default: default: return 0; } return 1; }
