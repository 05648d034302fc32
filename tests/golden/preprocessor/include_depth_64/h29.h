/*
 * Includes h30.h first, so its text comes before h29 here.
 */
#include "h30.h"
h29
