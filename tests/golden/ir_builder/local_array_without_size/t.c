/* The empty list gives a no elements from which to take its length. */
int main() {
  int a[] = {};
  return 0;
}
