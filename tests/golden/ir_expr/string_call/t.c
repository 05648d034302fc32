/* The literal is passed as the address of four bytes, the terminator included. */
int printf(const char *fmt, ...);
int main(void) {
  printf("hi\n");
  return 0;
}
