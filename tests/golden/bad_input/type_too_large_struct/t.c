/* No object uses the type; its 2^63-byte size alone exceeds a signed 64-bit value. */
struct S { char a[1L<<62]; char b[1L<<62]; };
int main(void) { return 0; }
