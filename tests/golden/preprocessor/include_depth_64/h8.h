/*
 * Includes h9.h first, so its text comes before h8 here.
 */
#include "h9.h"
h8
