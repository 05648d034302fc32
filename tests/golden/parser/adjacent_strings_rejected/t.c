/* Passes two adjacent string literals, which standard C joins into one argument. */
int printf(const char *fmt, ...);
int main(void) {
  printf("a" "b");
  return 0;
}
