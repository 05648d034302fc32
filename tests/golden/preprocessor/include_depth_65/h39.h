/*
 * Includes h40.h first, so its text comes before h39 here.
 */
#include "h40.h"
h39
