/* Compares four types with zero; the separate bits of n show which were nonzero. */
int f(int i, char c, long l, double d) {
  int n = 0;
  if (i) n += 1;
  if (c) n += 2;
  if (l) n += 4;
  if (d) n += 8;
  return n;
}
