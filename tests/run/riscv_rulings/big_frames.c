// Frames beyond the reach of 12-bit offsets: a 3000-byte local array with
// many live values, a 400,000-byte local array.
int printf(const char *, ...);

// The v and w values stay live until the final sum, more than the registers can hold, so some need
// stack slots beside the 3000-byte array.
int many(int seed) {
  char b[3000];
  int i;
  for (i = 0; i < 3000; i++) b[i] = (char)(i * seed);
  int v0 = b[0] + seed, v1 = b[100] + v0, v2 = b[200] + v1, v3 = b[300] + v2, v4 = b[400] + v3;
  int v5 = b[500] + v4, v6 = b[600] + v5, v7 = b[700] + v6, v8 = b[800] + v7, v9 = b[900] + v8;
  int w0 = b[1000] * v9, w1 = b[1100] * w0 + v1, w2 = b[1200] + w1 * v2, w3 = b[1300] - w2, w4 = b[1400] ^ w3;
  int w5 = b[2999] + w4, w6 = w5 * 3 + v3, w7 = w6 - v4, w8 = w7 + v5 * v6, w9 = w8 + v7 * v8;
  long sum = 0;
  for (i = 0; i < 3000; i += 7) sum += b[i] * (i % 13) + v0 * w9 - w1 + (i & v2) + (w3 | i) - (v9 ^ w7);
  return (int)(sum + v0 + v1 + v2 + v3 + v4 + v5 + v6 + v7 + v8 + v9 + w0 + w1 + w2 + w3 + w4 + w5 + w6 + w7 + w8 +
               w9 + b[2500]);
}

// The sum needs a long: with n = 5 the result is 8333916660. The last element counts twice, as
// 99999 is a multiple of 3.
long huge(int n) {
  int a[100000];
  int i;
  for (i = 0; i < 100000; i++) a[i] = i * n;
  long s = 0;
  for (i = 0; i < 100000; i += 3) s += a[i];
  return s + a[99999];
}

// RISC-V passes eight integer arguments in registers, so i arrives on the stack; its weight of 100
// exposes a misplaced value.
int nine(int a, int b, int c, int d, int e, int f, int g, int h, int i) { return a + b + c + d + e + f + g + h + i * 100; }

int main(void) {
  printf("%d %d\n", many(3), many(7));
  printf("%ld\n", huge(5));
  char big[3000];
  big[2999] = 42;
  big[0] = 1;
  printf("%d %d %d\n", big[0], big[2999], nine(1, 2, 3, 4, 5, 6, 7, 8, 9));
  return 0;
}
