/* A file-scope initializer must be constant, so a call cannot supply p[1]. */
char *f(void);
char *p[2] = {"ok", f()};
