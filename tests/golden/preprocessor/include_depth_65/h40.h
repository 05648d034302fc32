/*
 * Includes h41.h first, so its text comes before h40 here.
 */
#include "h41.h"
h40
