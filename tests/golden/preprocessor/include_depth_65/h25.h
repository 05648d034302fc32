/*
 * Includes h26.h first, so its text comes before h25 here.
 */
#include "h26.h"
h25
