/*
 * Includes h6.h first, so its text comes before h5 here.
 */
#include "h6.h"
h5
