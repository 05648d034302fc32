/* The arrays grow in 16-byte steps near 4096, where a 12-bit immediate runs out. */
int total4080(void) { char a[4040]; a[0] = 1; return a[0]; }
int total4096(void) { char a[4056]; a[0] = 1; return a[0]; }
int total4112(void) { char a[4072]; a[0] = 1; return a[0]; }
