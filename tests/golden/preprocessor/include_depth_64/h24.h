/*
 * Includes h25.h first, so its text comes before h24 here.
 */
#include "h25.h"
h24
