/* continue leaves the switch for the loop's i++, skipping more(); cases 1 and 2 fall through to y
   = 2. */
void more(void);
int f(int n, int c) {
  int y = 0;
  for (int i = 0; i < n; i++) {
    switch (c) {
    case 0: continue;
    case 1:
    case 2: y = 1;
    default: y = 2;
    }
    more();
  }
  switch (c) { default: y = 3; }
  return y;
}
