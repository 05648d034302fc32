/*
 * Includes h21.h first, so its text comes before h20 here.
 */
#include "h21.h"
h20
