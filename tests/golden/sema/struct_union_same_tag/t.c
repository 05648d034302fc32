/* Struct, union and enum tags share one namespace, so T and E cannot each name two kinds. */
struct T { int a; };
union T { double d; char c[16]; };
enum E { RED };
struct E *pe;
int main(void) { return sizeof(union T); }
