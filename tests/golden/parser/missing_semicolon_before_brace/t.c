/* A declaration needs its semicolon even directly before a closing brace. */
int f(void) { int x = 1 }
