// Small whole programs: hashing in unsigned arithmetic, insertion sort,
// bit counting, in-place string edits and a backwards pointer walk.
int printf(const char *fmt, ...);
unsigned hash(const char *s) {
  unsigned h = 2166136261u;
  // The cast stops a negative char from sign-extending into the upper bits of h. An empty string
  // returns the starting value.
  while (*s) { h ^= (unsigned char)*s++; h *= 16777619u; }
  return h;
}
void sort(int *a, int n) {
  int i, j;
  for (i = 1; i < n; i++) {
    int key = a[i];
    j = i - 1;
    // The bounds test must come first, or a[-1] would be read. The strict comparison keeps equal
    // keys in order.
    while (j >= 0 && a[j] > key) { a[j + 1] = a[j]; j--; }
    a[j + 1] = key;
  }
}
int count_bits(unsigned long v) { int c = 0; while (v) { c += v & 1; v >>= 1; } return c; }
// The cast makes the division floating; the values in main sum to 24 and average 3.000.
double avg(int *a, int n) { long s = 0; int i; for (i = 0; i < n; i++) s += a[i]; return (double)s / n; }
int main(void) {
  int a[8] = {5, -3, 9, 0, 12, -7, 4, 4};
  sort(a, 8);
  int i;
  for (i = 0; i < 8; i++) printf("%d ", a[i]);
  printf("\n%u %u\n", hash("vorn"), hash(""));
  printf("%d %d\n", count_bits(0xF0F0ul), count_bits(-1));
  printf("%.3f\n", avg(a, 8));
  char s[16] = "Hello, World";
  char *p;
  int up = 0;
  for (p = s; *p; p++) if (*p >= 'A' && *p <= 'Z') { *p += 'a' - 'A'; up++; }
  printf("%s %d\n", s, up);
  short sh[4] = {-1, 2, -3, 4};
  short *sp = sh + 3;
  // Folding from the last element backwards gives 4, 37, 372 and then 3719.
  int acc = 0;
  while (sp >= sh) acc = acc * 10 + *sp--;
  printf("%d\n", acc);
  return 0;
}
