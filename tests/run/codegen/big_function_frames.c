// A function of 16,000 statements that calls itself 48 deep. With a slot
// of its own for every intermediate result, its frame would take about
// 1 MiB and the calls would overflow an 8 MiB stack; results used only
// within their block share slots instead, while the variables and what
// lives across blocks keep their own.
int printf(const char *, ...);

// Function-like throughout: an object-like macro's text is not rescanned.
#define S(n) if (c > (n)) a += (n) * k + (c & 7); else a -= k ^ (n);
#define T1(p) S((p) * 10 + 0) S((p) * 10 + 1) S((p) * 10 + 2) S((p) * 10 + 3) S((p) * 10 + 4) S((p) * 10 + 5) S((p) * 10 + 6) S((p) * 10 + 7) S((p) * 10 + 8) S((p) * 10 + 9)
#define T2(p) T1((p) * 10 + 0) T1((p) * 10 + 1) T1((p) * 10 + 2) T1((p) * 10 + 3) T1((p) * 10 + 4) T1((p) * 10 + 5) T1((p) * 10 + 6) T1((p) * 10 + 7) T1((p) * 10 + 8) T1((p) * 10 + 9)
#define T3(p) T2((p) * 10 + 0) T2((p) * 10 + 1) T2((p) * 10 + 2) T2((p) * 10 + 3) T2((p) * 10 + 4) T2((p) * 10 + 5) T2((p) * 10 + 6) T2((p) * 10 + 7) T2((p) * 10 + 8) T2((p) * 10 + 9)

long f(int c, long k, int depth) {
  long a = 0;
  long kept = c * 3 + k;
  int i;
  for (i = 0; i < 2; i++) {
    T3(0) T3(1) T3(2) T3(3) T3(4) T3(5) T3(6) T3(7)
    a = a % 1000000007 + kept;
    T3(8) T3(9) T3(10) T3(11) T3(12) T3(13) T3(14) T3(15)
  }
  if (depth > 0) a += f(c - 211, k + 1, depth - 1) * (kept & 15);
  return a % 1000000007;
}

int main(void) {
  printf("%ld\n", f(16000, 3, 48));
  printf("%ld\n", f(7, -5, 0));
  return 0;
}
