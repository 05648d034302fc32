/* The first value is 2^64, one past the 64-bit maximum; ok holds only well-formed literals. */
unsigned long a = 18446744073709551616;
int b = 09;
double c = 1e;
long d = 1LLL;
unsigned long e = 1uLLu;
int f = 0x;
unsigned long ok = 18446744073709551615u + 0x7fffffffffffffffLL + 1ull + 1LU + 0777;
