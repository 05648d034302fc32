// Bit-fields at the edges of their widths: 1, 31 and 32 bits of int and
// unsigned, a whole char, short and _Bool, widths written as constant
// expressions, and unnamed fields (": 0" closes the unit, a named width
// skips bits). Values wrap to the field's width when stored.
int printf(const char *fmt, ...);

enum { W = 7 };
struct Edges {
  int one : 1;
  unsigned uone : 1;
  int thirty_one : 31;
  int thirty_two : 32;
  unsigned uthirty_two : 32;
  int : 0;
  char c : 8;
  short s : 16;
  _Bool b : 1;
  int : 3;
  unsigned e : W * 2 + 1;
  int last : 32 - 30;
};

struct Units { int a : 3; int : 0; int b : 2; unsigned : 29; unsigned c : 3; };

struct Edges g = {-1, 1, 1073741823, -2147483647 - 1, 4294967295u, -128, -32768, 1, 32767, -2};

int main(void) {
  struct Edges l = g;
  printf("%d %u %d %d %u\n", l.one, l.uone, l.thirty_one, l.thirty_two, l.uthirty_two);
  printf("%d %d %d %u %d\n", l.c, l.s, l.b, l.e, l.last);
  l.one = 1;                  // a 1-bit int holds 0 and -1 only
  l.uone = 3;                 // wraps to 1
  l.thirty_one = 1073741824;  // wraps to -1073741824
  l.thirty_two += 1;
  l.uthirty_two += 2;         // wraps to 1
  l.c = 127;
  l.c++;
  l.s = -1;
  l.b = 5;
  l.e = 32768 + 5;
  l.last = 2;                 // -2 in two bits
  printf("%d %u %d %d %u\n", l.one, l.uone, l.thirty_one, l.thirty_two, l.uthirty_two);
  printf("%d %d %d %u %d\n", l.c, l.s, l.b, l.e, l.last);

  struct Units u = {0};
  u.a = -4;
  u.b = 1;
  u.c = 7;
  printf("%d %d %u %d\n", u.a, u.b, u.c, (int)sizeof(struct Units));
  printf("%d\n", (int)sizeof(struct Edges));
  return 0;
}
