/*
 * Includes h29.h first, so its text comes before h28 here.
 */
#include "h29.h"
h28
