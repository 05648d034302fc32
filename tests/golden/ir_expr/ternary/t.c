/* Each if may change what the next one tests, so values must be reread after every join. */
int pick(int c, int x, int y) {
  if (c) x = 1;
  if (x) y = 2;
  if (y) c = 3;
  if (c) x = 4;
  if (x) y = 5;
  return c ? x : y;
}
