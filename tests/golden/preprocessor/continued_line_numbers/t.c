#define TWICE(v) \
  ((v) + \
   (v))
int a = TWICE(1) + \
  2;
const char *s = "one \
two";
int b = (1;
