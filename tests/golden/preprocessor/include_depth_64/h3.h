/*
 * Includes h4.h first, so its text comes before h3 here.
 */
#include "h4.h"
h3
