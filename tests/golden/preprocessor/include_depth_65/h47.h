/*
 * Includes h48.h first, so its text comes before h47 here.
 */
#include "h48.h"
h47
