/*
 * Includes h59.h first, so its text comes before h58 here.
 */
#include "h59.h"
h58
