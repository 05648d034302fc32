/*
 * The first true condition in a group wins, giving A1, B2, C3 and A4. Nested conditionals are
 * still matched inside a skipped group, but its #define and #include have no effect, so HIDDEN
 * stays undefined.
 */
#if 1
A1
#elif 1
B1
#else
C1
#endif
#if 0
A2
#elif 1
B2
#else
C2
#endif
#if 0
A3
#elif 0
B3
#else
C3
#endif
#if 1
A4
#else
B4
#endif
#if 0
#if 1
inner-if
#else
inner-else
#endif
#define HIDDEN 1
#include "does-not-exist.h"
#else
outer-else
#endif
#ifdef HIDDEN
hidden-defined
#endif
#define X
#ifdef X second words ignored
ifdef-x
#endif
#ifndef X
ifndef-x
#endif
#if defined(X)
defined-x
#endif
#undef X
#if defined ( X )
still-defined-x
#endif
  #  if 1
indented directive
# endif
other directives are ignored
#pragma once
#warning not an error
#line 5
#
