/*
 * Includes h46.h first, so its text comes before h45 here.
 */
#include "h46.h"
h45
