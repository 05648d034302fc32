/* Two initializers make two full definitions, unlike repeated tentative ones. */
int x = 1;
int x = 2;
int main(void) { return x; }
