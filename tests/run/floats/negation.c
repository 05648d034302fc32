// Unary minus flips the sign bit of a double, also of a NaN, whose payload
// stays (a subtraction from -0.0 would keep the NaN's sign on x86-64 and
// AArch64 and give the positive default NaN on RISC-V). The NaNs are made
// from their bits: the sign of 0.0 / 0.0 differs between the machines.
int printf(const char *fmt, ...);

union D {
  double d;
  unsigned long u;
};
union F {
  float f;
  unsigned u;
};

unsigned long neg_bits(unsigned long bits) {
  union D a, b;
  a.u = bits;
  b.d = -a.d;
  return b.u;
}

unsigned negf_bits(unsigned bits) {
  union F a, b;
  a.u = bits;
  b.f = -a.f;
  return b.u;
}

double nan_of(unsigned long bits) {
  union D a;
  a.u = bits;
  return a.d;
}

int main(void) {
  unsigned long d[] = {0x0000000000000000UL, 0x8000000000000000UL, 0x3ff8000000000000UL, 0xc008000000000000UL,
                       0x7ff0000000000000UL, 0xfff0000000000000UL, 0x0000000000000001UL, 0x7ff8000000000000UL,
                       0xfff8000000000000UL, 0x7ff8000000001234UL, 0xfff800000000abcdUL};
  // Floats are computed as doubles, and RISC-V converts every NaN to its
  // positive default one on the way: only the other values are compared.
  unsigned f[] = {0x00000000u, 0x80000000u, 0x3fc00000u, 0x7f800000u, 0xff800000u, 0x00000001u};
  union D u;
  double x;
  int i;
  for (i = 0; i < 11; i++) printf("%016lx -> %016lx\n", d[i], neg_bits(d[i]));
  for (i = 0; i < 6; i++) printf("%08x -> %08x\n", f[i], negf_bits(f[i]));
  x = nan_of(0x7ff8000000000000UL);
  u.d = -x;
  printf("%f %f %f %016lx\n", x, -x, -(-x), u.u);
  x = nan_of(0xfff8000000000000UL);
  printf("%f %f %f\n", x, -x, -(-(-x)));
  return 0;
}
