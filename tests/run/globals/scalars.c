/* Updates globals through two bump calls and direct stores, then prints them. The updates must
   precede the prints, and counter, by then 13, is the exit status. */
int printf(const char *fmt, ...);

int counter = 11;
long big = 1L << 40;
char letter = 'q';
/* 300 keeps only its low eight bits, 44. */
char wrapped = 300;
short sh = -5;
double ratio = 2;
float fl = 0.5f;
unsigned int mask = 0xF0F0F0F0u;
int zeroed;
int table[5];
double dtable[3];
struct Pair { int a; long b; } pair;

void bump(void) {
  counter++;
  letter++;
  ratio += 1.0;
  table[2] += 7;
}

int main(void) {
  bump();
  bump();
  pair.a = 4;
  pair.b = -8;
  dtable[1] = 1.25;
  printf("%d %ld %c %d %d %f %f %u %d\n", counter, big, letter, wrapped, sh, ratio, fl, mask, zeroed);
  printf("%d %d %f %d %ld\n", table[2], table[4], dtable[1], pair.a, pair.b);
  return counter;
}
