/* Switch: labels inside nested statements, scoping, promoted values,
   conditions in their own type. */
int printf(const char *fmt, ...);

// The switch jumps into the loop to copy the remainder first. For 11, n is 3 and entry is at case
// 3, so the passes copy 3, 4 and 4. count must be positive, as 0 would still copy four.
void copy(char *to, const char *from, int count) {
  int n = (count + 3) / 4;
  switch (count % 4) {
  case 0: do { *to++ = *from++;
  case 3:      *to++ = *from++;
  case 2:      *to++ = *from++;
  case 1:      *to++ = *from++;
          } while (--n > 0);
  }
}

int classify(int x) {
  int r = 0;
  int i = 0;  // jumping to case 5 skips the loop's own initialization
  switch (x) {
    // The switch jumps straight to a label, so this condition is not evaluated; only case 1 inside
    // is reached.
    if (x > 100) {
    case 1: r = 10;
      break;
    }
    // The inner r is a separate variable, so case 2 yields 0 + 20 + 1 = 21.
    case 2: { int r = 99; r++; }
      r += 20;
      /* fall through */
    default:
      r += 1;
      break;
    case 1 << 2:
      r = 4;
      for (i = 0; i < 3; i++) {
        // Entering here with i at 0 still gives three passes and 15; entering through case 4 gives
        // 4 + 15 = 19.
        case 5: r += 5;
      }
      break;
    case 'a': r = 97; break;
    case -1: r = -1; break;
    // 10 / 3 is 3, which is odd, so the label is 7.
    case (10 / 3) % 2 ? 7 : 8: r = 7; break;
    case sizeof(long): r = 800; break;
  }
  return r;
}

int nested(int a, int b) {
  switch (a) {
  case 1:
    // Both inner branches return, so case 1 does not run on into case 2.
    switch (b) {
    case 1: return 11;
    default: return 10;
    }
  case 2: return 20;
  }
  return 0;
}

/* A declaration that follows a jump keeps its storage for later labels. */
int after_jump(int x) {
  switch (x) {
  case 1:
    return 1;
    int y;
  case 2:
    y = 3;
    return y * 2;
  }
  return 0;
}

int main(void) {
  char buf[16];
  const char *src = "abcdefghijklmno";
  // copy writes just 11 characters, so the terminator comes from this clearing.
  for (int k = 0; k < 16; k++) buf[k] = 0;
  copy(buf, src, 11);
  printf("%s\n", buf);
  for (int x = -1; x <= 9; x++) printf("%d ", classify(x));
  printf("%d\n", classify(97));
  printf("%d %d %d\n", after_jump(1), after_jump(2), after_jump(3));
  printf("%d %d %d %d\n", nested(1, 1), nested(1, 5), nested(2, 0), nested(3, 3));

  char ch = -56;           /* promoted before the compares */
  switch (ch) { case -56: printf("neg\n"); break; default: printf("other\n"); }
  long big = 1L << 33;
  // The low 32 bits of big are zero, so a comparison cut to int would wrongly choose case 0.
  switch (big) { case 0: printf("low\n"); break; default: printf("wide\n"); }

  double half = 0.5;
  long high = 1L << 32;
  char *null = 0;
  int hits = 0;
  // The test is against zero in double; converted to int first, 0.5 would be false.
  if (half) hits += 1;
  if (high) hits += 2;
  if (!null) hits += 4;
  while (half) { half = 0; hits += 8; }
  do { high = 0; hits += 16; } while (high);
  for (double f = 0.25; f; f = 0) hits += 32;
  // Each test or loop body adds its own bit once, for a total of 63.
  printf("%d\n", hits);
  return 0;
}
