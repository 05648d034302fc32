/* Each condition compares with zero in its own type; 0.5 cut to int would count as false. */
int f(double d, long l, char *p, char c) {
  int n = 0;
  if (d) n++;
  while (l) l--;
  do n++; while (p);
  for (; c; ) c = 0;
  switch (c) { case 1: n = 2; }
  return n;
}
