/*
 * Includes h8.h first, so its text comes before h7 here.
 */
#include "h8.h"
h7
