/*
 * Includes h27.h first, so its text comes before h26 here.
 */
#include "h27.h"
h26
