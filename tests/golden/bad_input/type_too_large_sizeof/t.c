/* The members add up to 2^63 bytes, one past the signed 64-bit maximum. */
int main(void) {
  return sizeof(struct { char a[1L<<62]; char b[1L<<62]; });
}
