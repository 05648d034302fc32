/* Local aggregate initializers: bit-fields, nested lists, brace elision,
   unions, partial lists and whole-object copies. */
int printf(const char *fmt, ...);

/* With plain int fields signed, a holds -4 to 3 and b -16 to 15; d holds 0 to 15. */
struct Bits { int a : 3; int b : 5; int c; unsigned d : 4; };
struct Small { char a : 3; char b; };
struct P { int x; int y; };
struct Line { struct P from; struct P to; char tag[4]; };
union U { int i; char c[8]; };
typedef struct { short s; double d; } T;
struct Big { long v[20]; char name[40]; };

/* Large objects: cleared and copied whole, never element by element. */
long big_objects(void) {
  /* The elements after the first two are zero, so the sum is 3. The array takes 400000 bytes of
     stack with a four-byte int. */
  int a[100000] = {1, 2};
  char msg[100] = "a message that is longer than sixty-four bytes in total, to be copied whole";
  struct Big b = {{1, 2, 3}, "big"};
  /* The copy must include the zeroed tails too, since v[19] and name[39] are read from c. */
  struct Big c = b;
  long s = 0;
  for (int i = 0; i < 100000; i++) s += a[i];
  printf("%ld %s %d %ld %ld %s %d\n", s, msg, msg[99], c.v[2], c.v[19], c.name, c.name[39]);
  return s;
}

int main(void) {
  struct Bits bits = {-2, 9, 1000, 15};
  struct Bits none = {0};
  struct Small small = {3, 'k'};
  struct P ps[3] = {{1, 2}, {3, 4}};
  /* Without inner braces 5 and 6 fill the first point and 7 becomes flat[1].x, leaving flat[1].y
     zero. */
  struct P flat[2] = {5, 6, 7};
  struct Line line = {{1, 2}, {3, 4}, "ab"};
  /* The numbers pass through from and to in member order, then the string fills tag exactly,
     terminator included. */
  struct Line elided = {10, 20, 30, 40, "xyz"};
  union U u = {0x01020304};
  union U zu = {0};
  T t = {7, 2.5};
  T tc = t;
  struct Bits copy = bits;
  /* The missing value in row 0 and the whole of row 2 are zero. */
  int grid[3][2] = {{1}, {2, 3}};
  long wide[4] = {-1, 1L << 40};
  /* "cde" and its terminator use all four bytes of their row, while "ab" leaves one zero byte
     over. */
  char words[2][4] = {"ab", "cde"};
  printf("%d %d %d %d\n", bits.a, bits.b, bits.c, bits.d);
  printf("%d %d %d %d\n", none.a, none.b, none.c, none.d);
  printf("%d %c %d\n", small.a, small.b, (int)sizeof(small) >= 2);
  printf("%d %d %d %d %d %d\n", ps[0].x, ps[0].y, ps[1].x, ps[1].y, ps[2].x, ps[2].y);
  printf("%d %d %d %d\n", flat[0].x, flat[0].y, flat[1].x, flat[1].y);
  printf("%d %d %d %d %s %d\n", line.from.x, line.from.y, line.to.x, line.to.y, line.tag, line.tag[3]);
  printf("%d %d %d %d %s\n", elided.from.x, elided.from.y, elided.to.x, elided.to.y, elided.tag);
  printf("%d %d %d\n", u.i, zu.i, zu.c[7]);
  printf("%d %f %d %f\n", t.s, t.d, tc.s, tc.d);
  printf("%d %d %d %d\n", copy.a, copy.b, copy.c, copy.d);
  printf("%d %d %d %d %d %d\n", grid[0][0], grid[0][1], grid[1][0], grid[1][1], grid[2][0], grid[2][1]);
  printf("%ld %ld %ld %ld\n", wide[0], wide[1], wide[2], wide[3]);
  printf("%s %s %d\n", words[0], words[1], words[0][3]);
  /* Arrays without a size take their length from the initializer, braces
     left out or not. */
  int rows[][2] = {1, 2, 3};
  /* The braces close row 0 after one value. Then 2, 3, 4 fill row 1 and 5 opens row 2, so
     mixed[1][2] is 4 and mixed[2][2] is 0. */
  int mixed[][3] = {{1}, 2, 3, 4, 5};
  /* Five values need three points; the last is 5 and 0. */
  struct P pts[] = {1, 2, 3, 4, 5};
  char names[][4] = {"ab", "cde", "f"};
  char hey[] = {"hey"};
  int guard = 77;
  printf("%d %d %d %d %d %d\n", rows[1][0], rows[1][1], mixed[0][0], mixed[1][2], mixed[2][0], mixed[2][2]);
  printf("%d %d %d %s %s %s %s %d\n", pts[2].x, pts[2].y, pts[1].y, names[0], names[1], names[2], hey, guard);
  for (int round = 0; round < 2; round++) {
    /* The initializers run again on each pass, so the 99s stored below must not survive: the
       second pass prints 1 0 0 1 0. */
    int fresh[3] = {round};
    struct P p = {round};
    printf("%d %d %d %d %d\n", fresh[0], fresh[1], fresh[2], p.x, p.y);
    fresh[1] = 99;
    p.y = 99;
  }
  /* The exit status is the sum of the large array, 3. */
  return (int)big_objects();
}
