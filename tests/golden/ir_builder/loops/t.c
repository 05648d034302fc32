/* for (;;) never ends, so what follows is unreachable but still has to be translated. */
int main() {
  int i = 0;
  while (i < 3) i++;
  for (;;) { }
  do { i--; continue; } while (i);
  if (i) return 1; else return 2;
}
