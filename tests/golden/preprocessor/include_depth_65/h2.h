/*
 * Includes h3.h first, so its text comes before h2 here.
 */
#include "h3.h"
h2
