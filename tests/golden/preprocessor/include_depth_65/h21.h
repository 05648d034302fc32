/*
 * Includes h22.h first, so its text comes before h21 here.
 */
#include "h22.h"
h21
