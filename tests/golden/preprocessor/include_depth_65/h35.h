/*
 * Includes h36.h first, so its text comes before h35 here.
 */
#include "h36.h"
h35
