/* The inner block may hide the outer n, but declares n twice itself. */
int main(void) {
  int n;
  if (1) {
    static int n;
    char *n;
  }
  return 0;
}
