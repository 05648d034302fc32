/*
 * Includes h49.h first, so its text comes before h48 here.
 */
#include "h49.h"
h48
