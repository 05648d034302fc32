/*
 * Includes h12.h first, so its text comes before h11 here.
 */
#include "h12.h"
h11
