/*
 * Includes h65.h first, so its text comes before h64 here.
 */
#include "h65.h"
h64
