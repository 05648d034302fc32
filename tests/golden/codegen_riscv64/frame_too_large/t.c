/* The array alone takes 2^31 - 1 bytes, leaving no signed 32-bit room for more. */
int main(void) { char b[2147483647]; b[0] = 1; return b[0]; }
