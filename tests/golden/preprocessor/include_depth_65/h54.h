/*
 * Includes h55.h first, so its text comes before h54 here.
 */
#include "h55.h"
h54
