// Globals whose initial bytes are lists, strings and addresses: every
// piece must land at the offset and width gcc gives it.
int printf(const char *fmt, ...);
int strcmp(const char *a, const char *b);

struct Point { char tag; int xy[2]; double w; short s; };
// Inside the second element 3 and 4 fill xy without inner braces. The third has no braces at all:
// 'c' is its tag, 5 is xy[0], and the rest is zero.
struct Point pts[3] = {{'a', {1, 2}, 0.25, -7}, {'b', 3, 4}, 'c', 5};
union Num { short s; int i; char c[4]; };
// A plain list sets the first member, here the short s.
union Num un = {-2};
union Num uns[2] = {{1}, 2};
// mid is signed and holds -16 to 15; hi holds up to 4095.
struct Bits { unsigned lo : 3; int mid : 5; unsigned hi : 12; int after; } bits = {5, -3, 1000, 77};
float fl[4] = {1, 2.5f, -0.0f};
double dbl[] = {1e300, -2, 3};
// Values are reduced modulo 256, so 256 becomes 0 and -1 becomes 255.
unsigned char bytes[] = {255, 256, -1, 'z'};
// Conversion to _Bool tests against zero instead of truncating, so 2 and -1 both become 1.
_Bool flags[3] = {2, 0, -1};
long longs[2] = {-1, 1L << 40};
// The flat list runs on across rows: 65536 wraps to 0, 3 lands in us[1][0], and the last element
// is zero.
unsigned short us[2][2] = {65535, 65536, 3};
char rows[3][4] = {"ab", "cde", {'x'}};
// The array has no room for the terminator, so main prints it one character at a time.
char exact[3] = "abc";
char big[100] = "tail is zero";
int sparse[1000] = {0, 1};

int arr[2][3] = {{1, 2, 3}, {4, 5, 6}};
int *row1 = arr[1];
int *last = &arr[1][2];
int *before = arr[1] - 2;
int *rowp = arr[0] + 4;
// This points at "ello", and the next one at "ld".
char *str_off = "hello" + 1;
char *str_idx = &"world"[3];
// The null entry ends the loop in main, which also looks one entry ahead to choose a space or a
// newline.
const char *words[] = {"zero", "one", "two", 0};
// With a four-byte int, four bytes past arr[0][1] is arr[0][2].
char *cast_addr = (char *)&arr[0][1] + 4;
void *vp = &pts[2];
double *wp = &pts[1].w;
short *sp = &pts[0].s;
int *xy = &pts[1].xy[1];
struct Point *pp = pts + 2;
struct Node { int v; struct Node *next; };
struct Node n2 = {2, 0};
struct Node n1 = {1, &n2};
// An object's name is in scope within its own initializer, so the node can point to itself.
struct Node ring = {9, &ring};
int *braced = {&arr[0][0]};
// The address is kept as an integer, so long must be as wide as a pointer for main to cast it
// back.
long as_long = (long)&arr[1][0];
unsigned long as_ulongs[2] = {0, (unsigned long)(arr[1] + 1)};

// names has two entries and is indexed by the call count, so at most two calls are allowed. The
// first prints 1 + 1 = 2 as its number.
int counter(void) {
  static int calls;
  static int *target = &arr[0][0];
  static const char *names[] = {"first", "second"};
  static char buf[8] = "st";
  ++calls;
  printf("%s %d %s %d\n", names[calls - 1], *target + calls, buf, buf[5]);
  return calls;
}

// A file-scope object of the same name must not be the one referred to.
struct Node me = {100, 0};
int chain(void);
int self_loop(void) {
  // &me already means this static object, so the walk returns 3 and not 100.
  static struct Node me = {3, &me};
  return me.next->next->v;
}

int main(void) {
  for (int i = 0; i < 3; i++)
    printf("%c %d %d %f %d\n", pts[i].tag, pts[i].xy[0], pts[i].xy[1], pts[i].w, pts[i].s);
  printf("%d %d %d %d %d\n", un.s, un.i, uns[0].i, uns[1].i, (int)sizeof(un));
  printf("%u %d %u %d\n", bits.lo, bits.mid, bits.hi, bits.after);
  printf("%f %f %f %f %d\n", fl[0], fl[1], fl[2], fl[3], 1 / fl[2] < 0);
  printf("%g %f %f %d\n", dbl[0], dbl[1], dbl[2], (int)sizeof(dbl));
  printf("%d %d %d %d %d\n", bytes[0], bytes[1], bytes[2], bytes[3], (int)sizeof(bytes));
  printf("%d %d %d\n", flags[0], flags[1], flags[2]);
  printf("%ld %ld\n", longs[0], longs[1]);
  printf("%d %d %d %d\n", us[0][0], us[0][1], us[1][0], us[1][1]);
  printf("%s %s %s %d\n", rows[0], rows[1], rows[2], rows[0][3]);
  printf("%c%c%c %d\n", exact[0], exact[1], exact[2], (int)sizeof(exact));
  printf("%s %d %d\n", big, big[50], big[99]);
  printf("%d %d %d\n", sparse[0], sparse[1], sparse[999]);
  printf("%d %d %d %d\n", *row1, *last, *before, *rowp);
  printf("%s %s\n", str_off, str_idx);
  for (int i = 0; words[i]; i++) printf("%s%c", words[i], words[i + 1] ? ' ' : '\n');
  printf("%d %d\n", *(int *)cast_addr, cast_addr == (char *)&arr[0][2]);
  printf("%d %f %d %d %c\n", vp == (void *)&pts[2], *wp, *sp, *xy, pp->tag);
  printf("%d %d %d %d\n", n1.v, n1.next->v, n1.next->next == 0, ring.next->next->v);
  printf("%d %d %d\n", *braced, as_long == (long)row1, *(int *)as_ulongs[1]);
  *row1 = 40;
  // The write through row1 has changed arr[1][0], so 40 is printed.
  printf("%d %d\n", arr[1][0], strcmp(words[1], "one"));
  printf("%d %d\n", self_loop(), me.v);
  // The calls stand in separate statements because each adds 10 to slots[1]: 15 + 'c' is 114, then
  // 25 + 'c' is 124.
  printf("%d ", chain());
  printf("%d\n", chain());
  counter();
  return counter();
}

// Static locals whose initializers take the addresses of other static locals.
int chain(void) {
  static int slots[3] = {4, 5, 6};
  static int *at = &slots[1];
  static int **pat = &at;
  static const char *msg = "chain";
  static const char **pmsg = &msg;
  *at += 10;
  return **pat + (*pmsg)[0];
}
