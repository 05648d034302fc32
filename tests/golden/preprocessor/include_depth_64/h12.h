/*
 * Includes h13.h first, so its text comes before h12 here.
 */
#include "h13.h"
h12
