/*
 * The undeclared y follows two includes and skipped text, none of which may shift its reported
 * line.
 */
#include "sub/h.h"
#include <other.h>
// a comment
#define X 1
#if 0
not here
#endif
int main(void) {
  return X + y;
}
