/* Tentative definitions and prototypes may repeat beside the one full definition of each name. */
int x;
int x = 3;
int x;
int f(void);
int f(void);
int f(void) { return x; }
