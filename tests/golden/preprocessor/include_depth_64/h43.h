/*
 * Includes h44.h first, so its text comes before h43 here.
 */
#include "h44.h"
h43
