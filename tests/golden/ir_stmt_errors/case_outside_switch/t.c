/* A case label needs an enclosing switch, and main has none. */
int main(void) { case 1: return 0; }
