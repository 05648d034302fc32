/* 2^40 rows of 2^40 longs make 2^80 elements, beyond a 64-bit size. */
int main(void) {
  long a[1L<<40][1L<<40];
  return 0;
}
