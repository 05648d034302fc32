/*
 * Includes h7.h first, so its text comes before h6 here.
 */
#include "h7.h"
h6
