/* The last element starts 399996 bytes into the array, beyond a 12-bit offset. */
int fill(void) {
  int a[100000];
  a[99999] = 7;
  return a[99999];
}
