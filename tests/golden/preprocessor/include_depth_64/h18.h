/*
 * Includes h19.h first, so its text comes before h18 here.
 */
#include "h19.h"
h18
