/*
 * Includes h18.h first, so its text comes before h17 here.
 */
#include "h18.h"
h17
