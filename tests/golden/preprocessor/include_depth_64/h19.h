/*
 * Includes h20.h first, so its text comes before h19 here.
 */
#include "h20.h"
h19
