// Escape sequences in character and string literals (universal character
// names among them), including bytes that are not valid UTF-8, printed as
// numbers.
int printf(const char *fmt, ...);
unsigned long strlen(const char *s);

static void bytes(const char *s, int n) {
  for (int i = 0; i < n; ++i) printf("%d ", s[i]);
  printf("| %d\n", (int)strlen(s));
}

int main(void) {
  // Character literals.
  printf("%d %d %d %d %d\n", '\x41', '\101', '\0', '\7', '\177');
  printf("%d %d %d %d\n", '\a', '\b', '\f', '\v');
  printf("%d %d %d\n", '\e', '\E', "\e[0m"[0]);  // escape, as gcc reads it
  printf("%d %d %d %d\n", '\?', '\\', '\'', '\"');
  printf("%d %d %d\n", '\377', '\xff', '\200');
  printf("%d %d\n", '\xff' == -1, '\377' < 0);

  // Numeric escapes in strings: one byte each, at most three octal digits,
  // hex digits until a non-hex character.
  bytes("\303\251", 3);
  bytes("\012\0123", 4);
  bytes("\1234", 3);
  bytes("\x41g\x7e\x7F", 5);
  bytes("a\0b", 3);
  bytes("\a\b\f\v\?\\\'\"", 9);
  bytes("\200\377\xfe\x80", 5);
  bytes("\xC3\xA9t\xE9", 5);
  printf("%d %d %d\n", (int)sizeof("\303\251"), (int)sizeof("\x41"), (int)sizeof("\0\0"));
  // Universal character names are characters, held as UTF-8.
  bytes("\u00e9\U0001F600\u20ac", 10);
  printf("%d %d\n", (int)sizeof("caf\u00E9"), "\u00e9"[0] == "é"[0]);

  // Bytes land in arrays and compare as signed chars.
  char a[] = "\xff\x01\376";
  printf("%d %d %d %d\n", (int)sizeof a, a[0], a[1], a[2]);
  printf("%d\n", a[0] == '\377');
  unsigned char ua[] = "\xff\x80";
  printf("%d %d\n", ua[0], ua[1]);
  const char *p = "tab\there\nnew\101line\x21\n";
  printf("%s", p);
  printf("%s\n", "octal \060\061\062 hex \x33\x34");
  return '\x07';
}
