/*
 * Includes h32.h first, so its text comes before h31 here.
 */
#include "h32.h"
h31
