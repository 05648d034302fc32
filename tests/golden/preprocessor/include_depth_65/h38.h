/*
 * Includes h39.h first, so its text comes before h38 here.
 */
#include "h39.h"
h38
