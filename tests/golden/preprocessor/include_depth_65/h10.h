/*
 * Includes h11.h first, so its text comes before h10 here.
 */
#include "h11.h"
h10
