/* case 1 jumps into the loop body: count 3 gives n = 2, copying one item, then two. */
void f(char *to, char *from, int count) {
  int n = (count + 1) / 2;
  switch (count % 2) {
  case 0: do { *to++ = *from++;
  case 1:      *to++ = *from++;
          } while (--n > 0);
  }
}
