/* The undeclared nope precedes the syntax error, so the reports show whether parsing finishes
   first. */
int g(void) { return nope; }
int x int y;
int h(void) { return also_nope; }
