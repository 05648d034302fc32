/*
 * Includes h35.h first, so its text comes before h34 here.
 */
#include "h35.h"
h34
