/*
 * GUARDED_H lets the body through once; a repeated include adds nothing, but GUARD_VALUE stays 42.
 */
#ifndef GUARDED_H
#define GUARDED_H
#define GUARD_VALUE 42
from guarded.h
#endif
