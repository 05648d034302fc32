/*
 * Includes h33.h first, so its text comes before h32 here.
 */
#include "h33.h"
h32
