int printf(const char *fmt, ...);
char *s = "no end;
int empty = '';
int two = 'ab';
int cut = 'x;
int ok = '\'' + '\\';
char *fine = "a\"b";
int main(void) { printf("%d %s\n", ok, fine); return 0; }
/* the rest of the file
int lost(void) { return 1; }
