// Two functions of well over 1 MiB of RISC-V code each: a switch whose
// 6,000 cases lie up to its whole length away from the dispatch and from
// its end, and a loop whose body is one "if" over 6,144 statements. Every
// jump within them must reach its target at any distance.
int printf(const char *, ...);

#define C(n) case n: s = s * 3 + (n) % 7; break;
#define D1(p) C((p) * 10 + 0) C((p) * 10 + 1) C((p) * 10 + 2) C((p) * 10 + 3) C((p) * 10 + 4) C((p) * 10 + 5) C((p) * 10 + 6) C((p) * 10 + 7) C((p) * 10 + 8) C((p) * 10 + 9)
#define D2(p) D1((p) * 10 + 0) D1((p) * 10 + 1) D1((p) * 10 + 2) D1((p) * 10 + 3) D1((p) * 10 + 4) D1((p) * 10 + 5) D1((p) * 10 + 6) D1((p) * 10 + 7) D1((p) * 10 + 8) D1((p) * 10 + 9)
#define D3(p) D2((p) * 10 + 0) D2((p) * 10 + 1) D2((p) * 10 + 2) D2((p) * 10 + 3) D2((p) * 10 + 4) D2((p) * 10 + 5) D2((p) * 10 + 6) D2((p) * 10 + 7) D2((p) * 10 + 8) D2((p) * 10 + 9)

long dispatch(int k, long s) {
  switch (k) {
    D3(1) D3(2) D3(3) D3(4) D3(5) D3(6)
    default: s = -s; break;
  }
  return s % 1000003;
}

// Function-like throughout: an object-like macro's text is not rescanned.
#define S1(x) s = (s * 31 + x) % 1000003;
#define S4(x) S1(x) S1(x) S1(x) S1(x)
#define S16(x) S4(x) S4(x) S4(x) S4(x)
#define S64(x) S16(x) S16(x) S16(x) S16(x)
#define S256(x) S64(x) S64(x) S64(x) S64(x)
#define S1K(x) S256(x) S256(x) S256(x) S256(x)
#define S4K(x) S1K(x) S1K(x) S1K(x) S1K(x)

long long_if(int n) {
  long s = 1;
  for (int i = 0; i < n; i++) {
    if (i % 3 != 1) {
      S4K(i) S1K(i) S1K(i)
    } else {
      s = s + 1;
    }
  }
  return s;
}

int main(void) {
  long t = 0;
  int keys[] = {1000, 1001, 3500, 5999, 6000, 6998, 6999, 7000, 999, -1};
  for (int i = 0; i < 10; i++) t = (t * 7 + dispatch(keys[i], 100 + i)) % 1000003;
  printf("%ld\n", t);
  printf("%ld\n", long_if(5));
  return 0;
}
