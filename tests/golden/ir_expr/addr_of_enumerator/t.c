/* An enumerator is a constant without storage, so it has no address. */
enum { E = 1 };
int *take(void) {
  return &E;
}
