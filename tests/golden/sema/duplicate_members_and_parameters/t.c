/* Names must be unique within one member or parameter list; unnamed bit-fields never collide. */
struct P { int x; char tag; long x; };
union U { int i; struct { short s; short s; } pair; float i; };
struct Q { int : 3; int : 5; int ok; };
int sum(int a, int b, int a) { return a + b; }
int main(void) { return 0; }
