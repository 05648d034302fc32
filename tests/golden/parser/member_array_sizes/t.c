/* Member array sizes must be constant: N * 2 folds to 8, but v is a variable. */
enum { N = 4 };
struct Buf { char data[N * 2]; int pair[(1 + 1)]; char rest[]; };
int v;
struct Bad { char b[v]; };
