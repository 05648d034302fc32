/*
 * Includes h23.h first, so its text comes before h22 here.
 */
#include "h23.h"
h22
