/* The first line is plain text, read before the include below it. */
before
#include "missing.h"
