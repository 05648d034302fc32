int printf(const char *fmt, ...);

/* continue inside a switch continues the enclosing loop; break leaves the switch. */
int main(void) {
  int i, odd = 0, seen = 0;
  for (i = 0; i < 10; i++) {
    switch (i % 3) {
      case 0: continue;
      case 1: odd += i; break;
      default: seen++;
    }
    seen += 10;
  }
  goto done;
  seen = -1;
done:
  printf("%d %d %d\n", i, odd, seen);
  return 0;
}
