/* The index is scaled by the element size: with 4-byte ints, a[3] starts at byte 12. */
int get(int i) {
  int a[10];
  return a[i];
}
