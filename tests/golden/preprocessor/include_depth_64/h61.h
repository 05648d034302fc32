/*
 * Includes h62.h first, so its text comes before h61 here.
 */
#include "h62.h"
h61
