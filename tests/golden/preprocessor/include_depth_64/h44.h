/*
 * Includes h45.h first, so its text comes before h44 here.
 */
#include "h45.h"
h44
