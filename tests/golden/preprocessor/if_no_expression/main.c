#define EMPTY
#if EMPTY /* nothing left */
#endif
