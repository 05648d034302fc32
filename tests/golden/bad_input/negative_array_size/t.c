/* The bound is a constant, so its sign is known at compile time. */
int main(void) {
  int a[-3];
  return 0;
}
