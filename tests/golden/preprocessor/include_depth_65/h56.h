/*
 * Includes h57.h first, so its text comes before h56 here.
 */
#include "h57.h"
h56
