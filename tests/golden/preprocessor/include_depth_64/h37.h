/*
 * Includes h38.h first, so its text comes before h37 here.
 */
#include "h38.h"
h37
