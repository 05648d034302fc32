/*
 * Includes h56.h first, so its text comes before h55 here.
 */
#include "h56.h"
h55
