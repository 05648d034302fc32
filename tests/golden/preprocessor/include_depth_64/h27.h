/*
 * Includes h28.h first, so its text comes before h27 here.
 */
#include "h28.h"
h27
