/* Converts a function's address to an integer; as it is nonzero, main returns 3. */
int twice(int x) { return 2 * x; }
int main(void) {
  long where = (long)&twice;
  return twice(1) + (where != 0);
}
