/* A break needs an enclosing loop or switch, and main has neither. */
int main(void) { break; return 0; }
