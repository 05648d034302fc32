/* A pointer element takes the constant 0 but no floating value; double elements convert from int
   and float. */
int main(void) {
  int x = 1;
  char *names[3] = {"a", 0, "c"};
  double weights[3] = {1, 2.5f, x};
  int *slots[2] = {&x, 2.5};
  return names[0][0] + (int)weights[1] + *slots[0];
}
