/*
 * Includes h51.h first, so its text comes before h50 here.
 */
#include "h51.h"
h50
