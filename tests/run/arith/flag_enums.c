// Enumerators past int in an enum without negative values are unsigned
// ints, as gcc makes them: in arithmetic, conversions, other enumerators,
// static initializers, array sizes and case labels.
int printf(const char *, ...);

enum Flags { LOW = 1, HIGH = 1u << 31, ALL = 0xffffffff, MID = 0x80000001, COMBO = HIGH | LOW, NEXT = HIGH + 2,
             // Negating 2^31 in unsigned int gives 2^31 again, so NEG equals HIGH; HALF is 2^30.
             NEG = -HIGH, HALF = HIGH / 2 };
// LAST is one more than AFTER, 0xfffffffe.
enum { AFTER = 0xfffffffd, LAST };
enum { X = 2147483648 };

unsigned g_u = HIGH;
long g_l = HIGH;
// The negation happens in 32 unsigned bits before widening, so the long holds +2147483648.
long g_neg = -HIGH;
// The product wraps to 0 in unsigned int before it is widened.
unsigned long g_twice = HIGH * 2u;
// HIGH >> 30 is 2, giving three elements; a negative HIGH would give an invalid size.
int g_arr[(HIGH >> 30) + 1];

int main(void) {
  unsigned u = 0x80000001u;
  int i;
  // X * 2 wraps to 0 and -X stays 2147483648, both before conversion to long.
  long twice = X * 2, neg = -X;
  printf("%ld %ld %d %d\n", twice, neg, X > 0, (int)sizeof(X));
  // ALL + 1 wraps to 0.
  printf("%d %d %d %u %lu %ld\n", (u & HIGH) != 0, u == MID, ALL == 0xffffffffu, ALL + 1, (unsigned long)HIGH,
         (long)HIGH);
  printf("%u %ld %ld %lu %d\n", g_u, g_l, g_neg, g_twice, (int)sizeof g_arr);
  printf("%u %u %u %u %u %u\n", (unsigned)COMBO, (unsigned)NEXT, (unsigned)NEG, (unsigned)HALF, (unsigned)LAST,
         (unsigned)AFTER);
  printf("%ld %ld %d %d %d\n", (long)COMBO, (long)NEG, COMBO > 0, NEG > 0, -HIGH > 0);
  for (i = 0; i < 4; i++) {
    // The four passes print high, mid, all and other.
    u = i == 0 ? HIGH : i == 1 ? MID : i == 2 ? ALL : 5;
    switch (u) {
      case HIGH: printf("high "); break;
      case MID: printf("mid "); break;
      case ALL: printf("all "); break;
      case LOW: printf("low "); break;
      default: printf("other ");
    }
  }
  {
    long t = HIGH;
    enum Flags f = HIGH;
    // t is a long, so this sum is done in 64 bits and reaches 4294967296.
    t = t + HIGH;
    printf("%ld %d %d %d %d\n", t, (int)sizeof(HIGH), (int)sizeof(HIGH + 0L), f == HIGH, f == (enum Flags)MID);
  }
  return 0;
}
