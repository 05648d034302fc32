/* Signed division and remainder come from one instruction, idiv, in different registers. */
int add(int a, int b) { return a + b; }
int quot(int a, int b) { return a / b; }
long rem(long a, long b) { return a % b; }
int less(int a, int b) { return a < b; }
