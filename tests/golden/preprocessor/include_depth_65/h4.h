/*
 * Includes h5.h first, so its text comes before h4 here.
 */
#include "h5.h"
h4
