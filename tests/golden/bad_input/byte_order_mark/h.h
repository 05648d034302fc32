/* Supplies H to t.c; a directive's # must come first on its line. */
#define H 0
