/* Static locals, extern declarations, local initializers. */
int printf(const char *fmt, ...);

/* The result uses n before its increment but calls after it, so successive calls give 110, 211 and
   312. */
int counter(void) {
  static int n = 10;
  static int calls;
  calls++;
  return n++ + calls * 100;
}

int other(void) {
  static int n = 500;  /* a second static with the same name */
  return n++;
}

extern int shared;
/* This tentative definition and the initialized one below name the same object, which starts at
   42. */
int shared;
int shared = 42;
extern int later;
int later = 7;
int proto(int);
int proto(int x) { return x + shared; }

struct S { int a; char b; long c; short d; };
struct P { char name[8]; int id; };

int main(void) {
  /* Initializers in one declaration run from left to right, so the calls have a fixed order, which
     the static counters depend on. */
  int a1 = counter(), a2 = counter(), a3 = other(), a4 = counter(), a5 = other();
  printf("%d %d %d %d %d\n", a1, a2, a3, a4, a5);
  printf("%d %d\n", proto(1), later);
  {
    /* This names the file-scope object, so the increment outlives the block and 43 is printed. */
    extern int shared;
    shared++;
  }
  printf("%d\n", shared);

  int big[8] = {1};
  int list[] = {4, 5, 6};
  char s[] = "hi";
  char t[6] = "abc";
  /* Exactly three characters fit, without a terminator, so u is printed by character. */
  char u[3] = "xyz";
  struct S z = {0};
  struct S part = {9, 'q'};
  struct S copy = part;
  struct P p = {"bob", 3};
  int m[2][3] = {{1, 2}, {4}};
  int flat[2][2] = {1, 2, 3};
  long total = 0;
  /* Only big[0] is nonzero, so total is 1. */
  for (int i = 0; i < 8; i++) total += big[i] * (i + 1);
  printf("%ld %d %d %d %d\n", total, (int)sizeof(list), list[2], (int)sizeof(s), s[2]);
  printf("%d %d %d %d %c%c%c\n", t[3], t[5], (int)sizeof(t), (int)sizeof(u), u[0], u[1], u[2]);
  printf("%d %d %ld %d\n", z.a, z.b, z.c, z.d);
  printf("%d %c %ld %d\n", part.a, part.b, part.c, part.d);
  printf("%d %c %ld %d\n", copy.a, copy.b, copy.c, copy.d);
  printf("%s %d %d\n", p.name, p.name[5], p.id);
  printf("%d %d %d %d %d %d\n", m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2]);
  printf("%d %d %d %d\n", flat[0][0], flat[0][1], flat[1][0], flat[1][1]);
  double d = 3;
  /* The low eight bits of 300 are 44; the -1 below becomes 255. */
  char c = 300;
  unsigned char uc = -1;
  long l = -1;
  printf("%f %d %d %ld\n", d, c, uc, l);
  return 0;
}
