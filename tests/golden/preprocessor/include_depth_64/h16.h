/*
 * Includes h17.h first, so its text comes before h16 here.
 */
#include "h17.h"
h16
