/*
 * Includes h16.h first, so its text comes before h15 here.
 */
#include "h16.h"
h15
