/*
 * Includes h15.h first, so its text comes before h14 here.
 */
#include "h15.h"
h14
