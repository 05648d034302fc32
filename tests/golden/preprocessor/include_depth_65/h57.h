/*
 * Includes h58.h first, so its text comes before h57 here.
 */
#include "h58.h"
h57
