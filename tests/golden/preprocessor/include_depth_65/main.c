/*
 * Enters the include chain at h1.h; the last line follows once it unwinds.
 */
#include "h1.h"
after
