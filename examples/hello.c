/* Adds up squares in a loop and prints the total. */
int printf(const char *fmt, ...);

int square(int x) { return x * x; }

int main(void) {
  int total = 0;
  /* Ten passes, 1 through 100, leave 385. */
  for (int i = 1; i <= 10; i++) total += square(i);
  printf("Hello from vorn! The sum of the first ten squares is %d.\n", total);
  return 0;
}
