/* Equals t.c, since text without directives or macros passes through preprocessing. */
int x;
