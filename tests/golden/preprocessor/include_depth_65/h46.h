/*
 * Includes h47.h first, so its text comes before h46 here.
 */
#include "h47.h"
h46
