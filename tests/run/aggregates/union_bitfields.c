// Bit-fields in unions: each is the low bits of the union's first 32-bit
// unit, stored without touching the other bits, read masked or sign
// extended, beside a whole member; local and file scope, with initializers.
int printf(const char *fmt, ...);

union U { unsigned f0; unsigned f1 : 4; int f2 : 4; };
union V { unsigned f0 : 20; long f1; } v = {5};
union W { int s : 7; unsigned u : 12; short h; } w = {-3};
union X { unsigned char c : 3; unsigned int whole; } xs[2] = {{9}, {4}};
struct H { char tag; union U u; int tail : 5; } h = {'a', {0x12345678}, -2};

int main(void) {
  union U u;
  u.f0 = 0x12345678;
  u.f1 = 9;
  printf("%x %u %d\n", u.f0, u.f1, u.f2);
  u.f2 = -1;
  printf("%x %u %d\n", u.f0, u.f1, u.f2);
  u.f1 += 3;
  printf("%x %u %d\n", u.f0, u.f1, u.f2);
  int five = (u.f2 = 5);
  printf("%x %d\n", u.f0, five);
  int r = (u.f2 = 12);
  printf("%d %x\n", r, u.f0);
  printf("%u %ld %d\n", v.f0, v.f1, (int)sizeof(union V));
  v.f1 = -1;
  v.f0 = 0x54321;
  printf("%x %ld\n", v.f0, v.f1 >> 20);
  printf("%d %u %d\n", w.s, w.u & 0x7f, w.h & 0x7f);
  printf("%u %u\n", xs[0].c, xs[1].c);
  union W lw = {70};
  printf("%d\n", lw.s);
  union V lv = {0x123456};
  printf("%x %lx\n", lv.f0, lv.f1);
  // A local union initialized through a narrower first member reads zeros
  // in the rest, as a static one does.
  union { unsigned short lo; unsigned long all; } nu = {0xbeef};
  printf("%lx\n", nu.all);
  printf("%c %x %d\n", h.tag, h.u.f0, h.tail);
  union U *p = &h.u;
  p->f2 = -8;
  p->f1++;
  printf("%x %d\n", h.u.f0, p->f2);
  return 0;
}
