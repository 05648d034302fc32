/*
 * Includes h34.h first, so its text comes before h33 here.
 */
#include "h34.h"
h33
