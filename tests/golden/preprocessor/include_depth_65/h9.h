/*
 * Includes h10.h first, so its text comes before h9 here.
 */
#include "h10.h"
h9
