/* Both x objects lie in one block, so the second does not shadow. */
int main(void) {
  int x = 1;
  int x = 2;
  return x;
}
