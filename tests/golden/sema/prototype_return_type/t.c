/* The prototype of mk types its result, so ->x resolves and ->y names no member. */
struct P { int x; };
struct P *mk(void);
int main(void) { return mk()->x + mk()->y; }
