/*
 * Includes h43.h first, so its text comes before h42 here.
 */
#include "h43.h"
h42
