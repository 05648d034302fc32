/*
 * Includes h14.h first, so its text comes before h13 here.
 */
#include "h14.h"
h13
