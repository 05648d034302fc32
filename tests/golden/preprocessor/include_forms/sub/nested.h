/*
 * The sibling lies in this header's own directory, and its text comes first.
 */
#include "sibling.h"
from nested.h
