/*
 * Includes h24.h first, so its text comes before h23 here.
 */
#include "h24.h"
h23
