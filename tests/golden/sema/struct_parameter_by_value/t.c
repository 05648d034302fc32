/* Takes structs and a union by value, while many[2] adjusts to a pointer and ok already is one. */
struct V { int a; int b; int c; };
union W { long l; char c; };
typedef struct V Vt;
int sum(struct V v) { return v.a + v.b; }
int both(int n, union W w, Vt *ok, Vt t, struct V many[2]) { return n + ok->a + many[1].c; }
int main(void) { return 0; }
