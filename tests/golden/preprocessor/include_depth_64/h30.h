/*
 * Includes h31.h first, so its text comes before h30 here.
 */
#include "h31.h"
h30
