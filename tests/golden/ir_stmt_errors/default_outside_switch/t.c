/* A default label needs an enclosing switch, and main has none. */
int main(void) { default: return 0; }
