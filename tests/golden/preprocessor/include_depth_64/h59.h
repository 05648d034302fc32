/*
 * Includes h60.h first, so its text comes before h59 here.
 */
#include "h60.h"
h59
