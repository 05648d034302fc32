/*
 * Includes h63.h first, so its text comes before h62 here.
 */
#include "h63.h"
h62
