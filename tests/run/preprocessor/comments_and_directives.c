// Comments span lines before directives are looked for: a directive inside
// a block comment is comment text, a comment a directive opens hides the
// lines it spans, and a comment before '#' separates as blanks do; so does
// a comment among a macro's parameters or before a call's "(" (with a
// global of the parameter's name about, a parameter that missed its name
// would read the global).
int printf(const char *fmt, ...);
int a = 1000, b = 2000;
#define DIFF(/* minuend */ a, b /* subtrahend */) ((a) - (b))

/*
#define DEBUG 1
#include "missing.h"
*/
#define LEVEL 1 /* the level; the line below is part of this comment
#define LEVEL 2
*/
/* a */ #define WIDTH 3
#if 0
/*
#endif
*/
int never_compiled = ;
#endif

int main(void) {
#ifdef DEBUG
  printf("debug\n");
#else
  printf("release %d %d %d %d\n", LEVEL, WIDTH, DIFF(7, 3), DIFF /* called */ (9, 1));
#endif
  return 0;
}
