// A character literal written as one UTF-8 character is its code point, an
// int, also from U+0080 to U+00FF; numeric escapes stay bytes of a signed
// char. gcc reads the UTF-8 bytes as a multi-character constant instead, so
// under gcc the code points are printed as expected values, and vorn's build
// must print the same.
int printf(const char *fmt, ...);

#ifdef __GNUC__
#define CP(lit, want) (want)
#else
#define CP(lit, want) (lit)
#endif

int g_e = CP('é', 233);
int g_table[] = {CP('ÿ', 255), CP('À', 192), CP('€', 8364)};

static const char *kind(int c) {
  switch (c) {
    case CP('é', 233): return "e-acute";
    case CP('ā', 257): return "a-macron";
    case -23: return "byte e9";
    default: return "other";
  }
}

int main(void) {
  printf("%d %d %d %d\n", CP('é', 233), CP('ā', 257), CP('ÿ', 255), CP('😀', 128512));
  printf("%d %d %d %d\n", g_e, g_table[0], g_table[1], g_table[2]);
  printf("%s %s %s\n", kind(CP('é', 233)), kind(CP('ā', 257)), kind('\xe9'));
  printf("%d %d %d\n", '\xe9', '\351', '\xe9' == CP('é', 233));
  int sum = 0;
  for (int c = CP('à', 224); c <= CP('é', 233); ++c) ++sum;
  printf("%d %d\n", sum, CP('é', 233) > 0);
  char narrow = CP('é', 233);  // converted to char: the low byte, signed
  unsigned char u = CP('é', 233);
  printf("%d %d\n", narrow, u);
  return CP('é', 233) - 200;
}
