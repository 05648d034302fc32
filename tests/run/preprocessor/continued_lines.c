// Backslash-newline joins lines before anything else reads them: in macro
// definitions, inside names, numbers, strings and comments, and in plain
// program lines.
int printf(const char *fmt, ...);

#define TWICE_PLUS_TEN v *= 2; \
  v += 10;
#define ADD(a, \
            b) ((a) + \
                (b))
#def\
ine SPLIT_DIRECTIVE 7

static int twice_plus_ten(int v) {
  TWICE_PLUS_TEN
  return v;
}

int main(void) {
  int v = 0; // a comment that goes on \
  v = 100;
  in\
t split = 12\
34;
  const char *s = "ab\
cd";
  printf("%d %d %d %d %d %s\n", twice_plus_ten(5), ADD(1, 2), SPLIT_DIRECTIVE, v, split, s);
  /* a block comment \
  */ return v \
    + split \
    - 1234;
}
