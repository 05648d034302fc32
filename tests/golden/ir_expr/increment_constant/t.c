/* The operator needs an lvalue to store into, and 5 is only a value. */
int bump(void) {
  return 5++;
}
