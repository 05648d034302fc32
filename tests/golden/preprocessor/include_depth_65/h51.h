/*
 * Includes h52.h first, so its text comes before h51 here.
 */
#include "h52.h"
h51
