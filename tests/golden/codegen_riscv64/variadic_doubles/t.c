/* The RISC-V convention passes variadic doubles in integer registers, so 1.5 goes there. */
int printf(const char *, ...);
int main(void) { printf("%f %d\n", 1.5, 2); return 0; }
