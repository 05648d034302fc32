/*
 * Includes h2.h first, so its text comes before h1 here.
 */
#include "h2.h"
h1
