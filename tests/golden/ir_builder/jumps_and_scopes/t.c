/* Inner declarations of i and x are separate objects, so the jump to out returns 5. */
int f(int x) {
  int i = 5;
  for (int i = 0; i < 3; i++) { }
  { int x; { int x; } x = 1; }
  if (x) goto out;
  return 0;
out:
  x = 1;
  return i;
}
int g(void) {
  return 1;
  int late;
again:
  late = 2;
  if (late) goto again;
  return late;
}
