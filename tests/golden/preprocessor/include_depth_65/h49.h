/*
 * Includes h50.h first, so its text comes before h49 here.
 */
#include "h50.h"
h49
