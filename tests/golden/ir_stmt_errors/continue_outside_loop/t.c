/* A continue needs an enclosing loop, and main has none. */
int main(void) { continue; return 0; }
