/* Includes itself unconditionally, so each level emits its first line and goes one deeper. */
self.h before
#include "self.h"
self.h after
