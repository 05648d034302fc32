/* Declarations that clash by type, kind, tag or linkage; in main, a variable and an enumerator
   share one name space. */
int printf(const char *fmt, ...);
int count;
long count;
int twice(int n);
double twice(double d) { return d * 2; }
typedef int Id;
int Id;
enum Color { RED, GREEN, RED };
struct Pair { int a; int b; };
struct Pair { long a; };
static int hidden;
int hidden;
int shown;
static int shown;
int main(void) { int Green; enum { Green }; return 0; }
