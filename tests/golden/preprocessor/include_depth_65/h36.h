/*
 * Includes h37.h first, so its text comes before h36 here.
 */
#include "h37.h"
h36
