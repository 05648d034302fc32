/*
 * Includes h54.h first, so its text comes before h53 here.
 */
#include "h54.h"
h53
