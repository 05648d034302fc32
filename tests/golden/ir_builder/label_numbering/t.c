/* Branches in two functions show whether label numbers restart or continue. */
int c, x;
void first(void) {
  if (c) x = 1;
  if (c) x = 1;
}
void second(void) {
  if (c) x = 1;
}
