/*
 * Includes h64.h first, so its text comes before h63 here.
 */
#include "h64.h"
h63
