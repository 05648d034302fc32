/*
 * Uses the undeclared q, so the error belongs to a line of this header.
 */
#ifndef OTHER
#define OTHER
int other = q;
#endif
