/*
 * Includes h53.h first, so its text comes before h52 here.
 */
#include "h53.h"
h52
