// #if and #elif conditions evaluated as C integer constant expressions:
// operators, precedence, defined, unknown names, unsigned arithmetic and
// character constants. Each true case prints its number.
int printf(const char *fmt, ...);

#define ONE 1
#define TWO 2
// x stands without parentheses of its own, so an argument such as 1 + 2 would give 1 + 2 * 2.
#define F(x) (x * 2)
#define EXPR (ONE || 0)
#define EMPTY
#define NEG -1
// The unsigned operand makes the sum unsigned, so -1 becomes the largest 64-bit value and compares
// above 0.
#define NEG_U (-1 + 0u)
// A macro's name is not expanded again inside its own expansion, so SELF stays an identifier and
// counts as 0 in a condition.
#define SELF SELF
#define MAJOR 2
#define MINOR 3
#define VERSION (MAJOR * 100 + MINOR)

int main(void) {
#if 0 || 1
  printf("1 ");
#endif
#if 1 && 0
  printf("2 ");
#endif
#if !defined(UNDEF)
  printf("3 ");
#endif
#if !defined UNDEF && defined ONE
  printf("4 ");
#endif
#if defined(ONE) && defined TWO
  printf("5 ");
#endif
#if defined ( F ) && !defined(f)
  printf("6 ");
#endif
#if 1 + 2 * 3 == 7
  printf("7 ");
#endif
#if (1 + 2) * 3 == 9
  printf("8 ");
#endif
#if 10 / 3 == 3 && 10 % 3 == 1
  printf("9 ");
#endif
#if -7 / 2 == -3 && -7 % 2 == -1
  printf("10 ");
#endif
#if 1 << 4 == 16
  printf("11 ");
#endif
#if (1 << 4) == 16
  printf("12 ");
#endif
#if -16 >> 2 == -4
  printf("13 ");
#endif
#if ~0 == -1
  printf("14 ");
#endif
#if -1 < 0u
  // Not printed: beside 0u the -1 converts to unsigned and is the largest value, not the smallest.
  printf("15 ");
#endif
#if -1 > 0u
  printf("16 ");
#endif
#if 0u - 1 == 18446744073709551615u
  printf("17 ");
#endif
#if 0xFFFFFFFFFFFFFFFF == -1
  printf("18 ");
#endif
#if 0xFFFFFFFFFFFFFFFF > 0
  printf("19 ");
#endif
#if 0x7FFFFFFFFFFFFFFF > 0
  printf("20 ");
#endif
#if 18446744073709551615 == -1
  printf("21 ");
#endif
#if -9223372036854775807 - 1 < 0
  printf("22 ");
#endif
#if 010 == 8 && 0x1f == 31 && 0X1F == 0x1F && 0 == 00
  printf("23 ");
#endif
#if 1u + 2UL + 3ll + 4LLU + 5lu + 6uLL + 7L == 28
  printf("24 ");
#endif
#if -1 / 2u > 0
  // -1 turns into 2^64 - 1 before the division, so the quotient is 2^63 - 1.
  printf("25 ");
#endif
#if -1 % 3u == 0
  // 2^64 - 1 is a multiple of 3, hence the remainder 0; a signed -1 % 3 would be -1.
  printf("26 ");
#endif
#if 'a' == 97 && '\n' == 10 && '\0' == 0
  printf("27 ");
#endif
#if '\377' < 0
  printf("28 ");
#endif
#if '\x41' == 'A' && '\101' == 65
  printf("29 ");
#endif
#if '\\' == 92 && '\'' == 39 && '"' == 34
  printf("30 ");
#endif
#if UNKNOWN == 0
  printf("31 ");
#endif
#if UNKNOWN + 1
  printf("32 ");
#endif
#if int == 0
  // Keywords mean nothing to the preprocessor; int is one more unknown identifier and becomes 0.
  printf("33 ");
#endif
#if ONE + TWO == 3
  printf("34 ");
#endif
#if F(2) == 4
  printf("35 ");
#endif
#if EXPR
  printf("36 ");
#endif
#if EMPTY 1 EMPTY
  printf("37 ");
#endif
#if 1 ? 2 : 3 == 2
  // == binds tighter than ?:, so this reads 1 ? 2 : (3 == 2) and gives 2.
  printf("38 ");
#endif
#if 0 ? 1 : 0 ? 2 : 3
  printf("39 ");
#endif
#if 1 ? 0 : 1 ? 2 : 3
  printf("40 ");
#endif
#if (1 ? -1 : 0u) > 0
  // The unchosen 0u still sets the type of the result, so -1 becomes a huge unsigned value.
  printf("41 ");
#endif
#if (1 ? -1 : 0) < 0
  printf("42 ");
#endif
#if 0 && 1 / 0
  // The right side of && is parsed but not evaluated here, so its division by zero is no error.
  printf("43 ");
#endif
#if 1 || 1 % 0
  printf("44 ");
#endif
#if 0 ? 1 / 0 : 1
  printf("45 ");
#endif
#if 1 ? 1 : 1 / 0
  printf("46 ");
#endif
#if 0 && (1 / 0 || 1 % 0)
  printf("47 ");
#endif
#if (0, 1)
  printf("48 ");
#endif
#if 1 << 63 < 0
  printf("49 ");
#endif
#if 1u << 63 > 0
  printf("50 ");
#endif
#if (6 & 3) == 2 && (6 | 3) == 7 && (6 ^ 3) == 5
  printf("51 ");
#endif
#if (1 | 2 ^ 3 & 4) == 3
  // & binds before ^, and ^ before |: 3 & 4 is 0, 2 ^ 0 is 2, 1 | 2 is 3.
  printf("52 ");
#endif
#if !0 + !5 == 1
  printf("53 ");
#endif
#if - - 1 == 1 && +1 && -(-1)
  printf("54 ");
#endif
#if ~0u == 18446744073709551615u
  printf("55 ");
#endif
#if 1 < 2 < 3
  printf("56 ");
#endif
#if 3 > 2 > 1
  // Not printed: 3 > 2 gives 1, and 1 > 1 is false.
  printf("57 ");
#endif
#if 2 >= 2 && 2 <= 2 && 2 != 3 && !(2 != 2)
  printf("58 ");
#endif
#if ((((((1))))))
  printf("59 ");
#endif
#if NEG < 0
  printf("60 ");
#endif
#if NEG_U > 0
  printf("61 ");
#endif
#if 0x10 == 16 && 1 == 1L
  printf("62 ");
#endif
#if TWO * TWO - 1 == 3
  printf("63 ");
#endif
#if VERSION == 203 && F(MAJOR) == 4
  printf("64 ");
#endif
#if SELF == 0
  printf("65 ");
#endif
#if defined(VERSION) && !defined(SELF) == 0
  printf("66 ");
#endif
#if (1 << -1) == 0 && (8 >> -1) == 16
  // A negative count shifts the other way: 1 >> 1 is 0 and 8 << 1 is 16.
  printf("67 ");
#endif
#if (1 << 64) == 0 && (-1 >> 70) == -1 && (1u >> 64) == 0
  // Counts of 64 and more push out every bit, leaving 0, or -1 for a negative value shifted right.
  printf("68 ");
#endif
#if (-9223372036854775807 - 1) / -1 < 0 && (-9223372036854775807 - 1) % -1 == 0
  printf("69 ");
#endif
#if -9223372036854775808 < 0
  printf("70 ");
#endif
#if (0 ? 1u : -1) > 0 && (1, 0u) - 1 > 0
  printf("71 ");
#endif
  printf("\n");
  // #elif chains, and conditions that are never evaluated.
#if 0
  printf("wrong ");
#elif ONE + 1 == TWO
  printf("elif ");
#else
  printf("wrong ");
#endif
#if 0
#if 1 / 0
#endif
#elif defined(ONE) && defined(TWO)
  // The 1 / 0 above sits in a skipped group, where nested conditions are only matched with their
  // #endif.
  printf("both ");
#else
#error both are defined
#endif
#if 1
  // Once a group is taken, the conditions of later #elif lines are not evaluated.
  printf("taken ");
#elif 1 / 0
#endif
  printf("\n");
  return 0;
}
