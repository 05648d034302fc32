// Stores values in structs, unions and bit-fields, changes them directly or through pointers, and
// prints what is read back. area and move take pointers, so they work on the caller's object and
// move's changes remain after it returns.
int printf(const char *fmt, ...);
char *strcpy(char *dst, const char *src);

struct Point {
  int x;
  int y;
};

struct Rec {
  char tag;
  long value;
  short small;
  char name[12];
  struct Point at;
  double weight;
};

struct Node {
  int v;
  struct Node *next;
};

union Bits {
  int i;
  unsigned char bytes[4];
  float f;
};

struct Flags {
  unsigned a : 3;
  unsigned b : 5;
  int c : 4;
  unsigned d : 1;
};

// Member declarations without a name declare nothing and take no room; a
// union body is an unnamed member.
struct Sparse {
  int a;
  int;
  enum { SPARSE_A = 3, SPARSE_B };
  long;
  union { int u; char c[12]; };
  char b;
};

typedef struct {
  int w;
  int h;
} Size;

int area(Size *s) { return s->w * s->h; }

void move(struct Point *p, int dx, int dy) {
  p->x += dx;
  p->y += dy;
}

int main(void) {
  struct Rec r;
  r.tag = 'R';
  // Bit 35 needs a 64-bit long.
  r.value = 1L << 35;
  r.small = -2;
  // The text and its terminator take 7 of the 12 bytes.
  strcpy(r.name, "record");
  r.at.x = 3;
  r.at.y = 4;
  r.weight = 2.5;
  move(&r.at, 10, 20);
  printf("%c %ld %d %s %d %d %f\n", r.tag, r.value, r.small, r.name, r.at.x, r.at.y, r.weight);
  printf("%c %d\n", r.name[1], (int)sizeof(struct Rec));
  // With a 4-byte int, a takes 4 bytes, the union 12 and b 1, padded to 20.
  printf("%d\n", (int)sizeof(struct Sparse));

  struct Node n3, n2, n1;
  n1.v = 1; n1.next = &n2;
  n2.v = 2; n2.next = &n3;
  // The null link ends the walk below, which sums 1 + 2 + 3 = 6.
  n3.v = 3; n3.next = 0;
  int total = 0;
  struct Node *p;
  for (p = &n1; p; p = p->next) total += p->v;
  printf("%d\n", total);

  union Bits u;
  u.i = 0x01020304;
  // On a little-endian machine bytes[0] is the low byte, 4, and bytes[3] is 1.
  printf("%d %d %d\n", u.bytes[0], u.bytes[3], (int)sizeof(union Bits));

  struct Flags fl;
  fl.a = 5; fl.b = 31; fl.c = -3; fl.d = 1;
  printf("%d %d %d %d\n", fl.a, fl.b, fl.c, fl.d);
  // Five unsigned bits hold at most 31, so b wraps to 0.
  fl.b++;
  // 5 + 4 is 9, which keeps its low three bits and becomes 1.
  fl.a += 4;
  printf("%d %d %d %d\n", fl.a, fl.b, fl.c, fl.d);

  Size sz;
  sz.w = 6; sz.h = 7;
  printf("%d\n", area(&sz));

  struct Point pts[3];
  int i;
  for (i = 0; i < 3; i++) { pts[i].x = i; pts[i].y = i * i; }
  printf("%d %d\n", pts[2].x + pts[2].y, pts[1].y);
  struct Point copy;
  // Assignment copies the whole struct, so changing pts[2].x afterwards leaves copy at 2 and 4.
  copy = pts[2];
  pts[2].x = 100;
  printf("%d %d\n", copy.x, copy.y);
  return 0;
}
