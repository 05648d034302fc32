// Integer and floating constants converted to other types, by casts and by
// the implicit conversions of initializers, arguments and returns: each
// gives the value the same conversion of a variable gives at run time.
int printf(const char *, ...);

// An enumeration constant has type int, so (unsigned)NEG is 4294967295, and shifting that right by
// 31 gives 1, where the int itself would stay -1.
enum { NEG = -1 };

// One case: its number, destination type T, expression E, and the names of
// a global initialized with E, a function returning E, a function printing
// E as an expression, a local, the global, the return value and an argument.
#define INT_CASE(n, T, E, g, r, s, pass) T g = E; T r(void) { return E; } void s(void) { T local = E; printf("%d: %lx %lx %lx %lx %lx\n", n, (unsigned long)(T)(E), (unsigned long)local, (unsigned long)g, (unsigned long)r(), (unsigned long)pass(E)); }
// Each use defines a global and two functions at file scope, so the names g, r and s must be
// unique, and E must be a constant expression because it initializes the global. The five printed
// columns convert the same E by different routes and should agree. The casts to double keep the
// value, as every float is exact in double, so rounding to T stays visible.
#define FLOAT_CASE(n, T, E, g, r, s, pass) T g = E; T r(void) { return E; } void s(void) { T local = E; printf("%d: %.1f %.1f %.1f %.1f %.1f\n", n, (double)(T)(E), (double)local, (double)g, (double)r(), (double)pass(E)); }

// The pass functions convert through their parameter type: the caller hands over E in its own type
// and the prototype forces the change. The one chosen for a case has to match T, or the last
// column would show a different conversion from the other four.
long pass_long(long v) { return v; }
unsigned long pass_unsigned_long(unsigned long v) { return v; }
int pass_int(int v) { return v; }
unsigned pass_unsigned(unsigned v) { return v; }
short pass_short(short v) { return v; }
// A negative result is sign-extended by the cast to unsigned long in the printing macro, so -1
// shows as sixteen f digits, whereas an unsigned char of 255 shows as ff.
signed char pass_signed_char(signed char v) { return v; }
unsigned char pass_unsigned_char(unsigned char v) { return v; }
unsigned short pass_unsigned_short(unsigned short v) { return v; }
double pass_double(double v) { return v; }
// Going straight to float matters in case 49. The value lies one above the midpoint between two
// floats and must round up to 2^63 + 2^40. Rounding to double first would drop that one, leave an
// exact tie and end at 2^63, which is the right answer for case 50 only.
float pass_float(float v) { return v; }

// The inner cast decides the value and the outer type only widens it. Here 0x80000000 wraps to the
// lowest int and sign-extends to ffffffff80000000. In case 10, 0x80 becomes -128 and then 128, so
// it prints 80. Fractions are dropped toward zero, so -128.9 still fits a signed char as -128. A
// constant such as 1e19 lies above the largest long and has to be converted as unsigned.
INT_CASE(0, long, (long)(int)0x80000000u, g0, r0, s0, pass_long)
INT_CASE(1, long, (int)0xffffffffu + 5L, g1, r1, s1, pass_long)
INT_CASE(2, long, (int)0xffffffffu, g2, r2, s2, pass_long)
INT_CASE(3, unsigned long, (unsigned long)(int)0xffffffffu, g3, r3, s3, pass_unsigned_long)
INT_CASE(4, unsigned long, (unsigned)'\xff', g4, r4, s4, pass_unsigned_long)
INT_CASE(5, unsigned long, (unsigned)NEG, g5, r5, s5, pass_unsigned_long)
INT_CASE(6, long, (long)(unsigned)NEG, g6, r6, s6, pass_long)
INT_CASE(7, long, (short)0xffffu, g7, r7, s7, pass_long)
INT_CASE(8, long, (unsigned short)(short)0xffffu, g8, r8, s8, pass_long)
INT_CASE(9, long, (signed char)0xffu, g9, r9, s9, pass_long)
INT_CASE(10, unsigned long, (unsigned char)(signed char)0x80u, g10, r10, s10, pass_unsigned_long)
INT_CASE(11, long, (int)4294967295L, g11, r11, s11, pass_long)
INT_CASE(12, long, (long)(int)0xfffffffeu / 2, g12, r12, s12, pass_long)
INT_CASE(13, int, (int)0xffffffffu < 0, g13, r13, s13, pass_int)
INT_CASE(14, int, (int)0x80000000u >> 31, g14, r14, s14, pass_int)
INT_CASE(15, unsigned, (unsigned)NEG >> 31, g15, r15, s15, pass_unsigned)
INT_CASE(16, long, (long)0xffffffffffffffffUL, g16, r16, s16, pass_long)
INT_CASE(17, unsigned long, (unsigned long)(long)-1L, g17, r17, s17, pass_unsigned_long)
INT_CASE(18, long, (int)(unsigned long)0xfffffffffffffff0UL, g18, r18, s18, pass_long)
INT_CASE(19, short, (unsigned short)0xffffu, g19, r19, s19, pass_short)
INT_CASE(20, signed char, (unsigned char)0xffu, g20, r20, s20, pass_signed_char)
INT_CASE(21, unsigned char, (signed char)0x80u, g21, r21, s21, pass_unsigned_char)
INT_CASE(22, unsigned short, (short)-2, g22, r22, s22, pass_unsigned_short)
INT_CASE(23, long, 0 ? 0 : (int)0xffffffffu, g23, r23, s23, pass_long)
INT_CASE(24, long, (int)0xffffffffu * 3L, g24, r24, s24, pass_long)
// Floating constants to integers of every width and signedness.
INT_CASE(25, unsigned long, 1e19, g25, r25, s25, pass_unsigned_long)
INT_CASE(26, unsigned long, 18446744073709549568.0, g26, r26, s26, pass_unsigned_long)
INT_CASE(27, unsigned long, (unsigned long)9223372036854775808.0, g27, r27, s27, pass_unsigned_long)
INT_CASE(28, unsigned long, 1e19f, g28, r28, s28, pass_unsigned_long)
INT_CASE(29, unsigned, 4294967295.0, g29, r29, s29, pass_unsigned)
INT_CASE(30, unsigned, 4e9f, g30, r30, s30, pass_unsigned)
INT_CASE(31, unsigned short, 65535.9, g31, r31, s31, pass_unsigned_short)
INT_CASE(32, unsigned char, 255.5, g32, r32, s32, pass_unsigned_char)
INT_CASE(33, signed char, -128.9, g33, r33, s33, pass_signed_char)
INT_CASE(34, short, -32768.5, g34, r34, s34, pass_short)
INT_CASE(35, int, -2147483648.0, g35, r35, s35, pass_int)
INT_CASE(36, long, -9223372036854775808.0, g36, r36, s36, pass_long)
INT_CASE(37, long, 9.2e18, g37, r37, s37, pass_long)
INT_CASE(38, unsigned long, (unsigned)3e9, g38, r38, s38, pass_unsigned_long)
INT_CASE(39, long, (int)(unsigned)3e9, g39, r39, s39, pass_long)
// Integer constants to floating types, unsigned 64-bit ones included.
FLOAT_CASE(40, double, (double)(int)0xffffffffu, g40, r40, s40, pass_double)
FLOAT_CASE(41, double, (int)0x80000000u, g41, r41, s41, pass_double)
FLOAT_CASE(42, float, (float)(int)0x80000000u, g42, r42, s42, pass_float)
FLOAT_CASE(43, double, (double)(unsigned long)(int)0xffffffffu, g43, r43, s43, pass_double)
FLOAT_CASE(44, double, (unsigned)NEG, g44, r44, s44, pass_double)
FLOAT_CASE(45, double, (double)0xffffffffffffffffUL, g45, r45, s45, pass_double)
FLOAT_CASE(46, float, (float)0xffffffffffffffffUL, g46, r46, s46, pass_float)
FLOAT_CASE(47, double, 0x8000000000000401UL, g47, r47, s47, pass_double)
FLOAT_CASE(48, double, 0x8000000000000c00UL, g48, r48, s48, pass_double)
FLOAT_CASE(49, float, 0x8000008000000001UL, g49, r49, s49, pass_float)
FLOAT_CASE(50, float, 0x8000008000000000UL, g50, r50, s50, pass_float)
FLOAT_CASE(51, double, (double)0xfffffffffffffbffUL, g51, r51, s51, pass_double)
FLOAT_CASE(52, float, 0xffffffffu, g52, r52, s52, pass_float)
FLOAT_CASE(53, double, (unsigned long)0x8000000000000000UL + 0.0, g53, r53, s53, pass_double)
FLOAT_CASE(54, double, (long)(int)0x80000000u * 1.0, g54, r54, s54, pass_double)

unsigned long glist[] = {1e19, (int)0xffffffffu, 18446744073709549568.0};

// Output comes only from the calls below, in case order, so a new case needs its own call here as
// well as its macro line.
int main(void) {
  s0(); s1(); s2(); s3(); s4(); s5(); s6(); s7(); s8(); s9();
  s10(); s11(); s12(); s13(); s14(); s15(); s16(); s17(); s18(); s19();
  s20(); s21(); s22(); s23(); s24(); s25(); s26(); s27(); s28(); s29();
  s30(); s31(); s32(); s33(); s34(); s35(); s36(); s37(); s38(); s39();
  s40(); s41(); s42(); s43(); s44(); s45(); s46(); s47(); s48(); s49();
  s50(); s51(); s52(); s53(); s54();
  // Static locals, braced lists and compound assignments convert alike.
  static long s = (int)0xffffffffu;
  // 1e19 is exact in double and exceeds 2^63, so it must be stored as 8ac7230489e80000, not
  // clamped to the signed range.
  static unsigned long t = 1e19;
  unsigned long list[] = {1e19, (int)0xffffffffu};
  long sum = 1;
  // The right side is -1 and sign-extends to long, taking sum from 1 to 0. Subtracting -128 then
  // leaves 128, printed as 80.
  sum += (int)0xffffffffu;
  sum -= (signed char)0x80u;
  printf("%lx %lx %lx %lx %lx %lx %lx %lx\n", s, t, list[0], list[1], glist[0], glist[1], glist[2], sum);
  // Indexes reach the elements before the pointer, not gigabytes past it.
  int a[6] = {10, 11, 12, 13, 14, 15};
  // Starting at the fifth element leaves four valid elements in front, enough for the offsets -1
  // to -4 used below.
  int *p = a + 4;
  // The offsets are -1, -2, -3, -4 and -1, so this prints 13 12 11 10 13. Each must be
  // sign-extended before it is scaled by the element size.
  printf("%d %d %d %d %d\n", p[(int)0xffffffffu], p[(short)0xfffeu], p[(signed char)0xfdu],
         *(p + (int)0xfffffffcu), p[(int)(unsigned)NEG]);
  // Switch labels and array sizes computed from the same casts.
  char sized[(unsigned char)(signed char)-3];
  int hits = 0, k;
  for (k = -2; k <= 0; k++) {
    switch (k) {
      // The labels come out as -1 and -2, so the three passes add 10, 1 and 100.
      case (int)0xffffffffu: hits += 1; break;
      case (signed char)0xfeu: hits += 10; break;
      default: hits += 100;
    }
  }
  // -3 converted to unsigned char is 253, the array size, so the line reads 253 111.
  printf("%d %d\n", (int)sizeof sized, hits);
  return 0;
}
