/*
 * Includes h61.h first, so its text comes before h60 here.
 */
#include "h61.h"
h60
