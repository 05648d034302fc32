/* The array's 3000000000 bytes exceed the signed 32-bit maximum, 2147483647. */
int main(void) { char a[3000000000]; a[0] = 1; return a[0]; }
