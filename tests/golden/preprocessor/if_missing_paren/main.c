/* A directive ends with its line, and the parenthesis before A + 2 is still open there. */
#define A 1
#if defined(A) && (A + 2
#endif
