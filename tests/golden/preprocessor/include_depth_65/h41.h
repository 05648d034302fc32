/*
 * Includes h42.h first, so its text comes before h41 here.
 */
#include "h42.h"
h41
