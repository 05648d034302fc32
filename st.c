/* The members total 2^63 + 1 bytes, past a signed 64-bit size. */
struct S { char a[1L<<62]; char b[1L<<62]; char c; };
struct S s;
int main(void) { struct S t; return sizeof(struct S); }
