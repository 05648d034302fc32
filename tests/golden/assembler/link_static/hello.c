/* Declares puts without a header, so its definition must come from the link. */
int puts(const char *s);
int main(void) { puts("hello"); return 0; }
