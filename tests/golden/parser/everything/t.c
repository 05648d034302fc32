/* Every statement form, struct and union bodies with bit-fields, enums,
   typedefs, casts, sizeof and every operator. */
typedef unsigned long size_t;
typedef struct Node { int value; struct Node *next; } Node;
/* The unnamed 4-bit field only takes up room; no code can read or set it. */
struct Flags { unsigned ready : 1; unsigned mode : 3; int : 4; char tag[8]; };
union Number { int i; float f; double d; long long ll; };
/* BLUE continues from GREEN, so it is 6, while RED is 0. */
enum Color { RED, GREEN = 5, BLUE, };
enum { LIMIT = 16 };
static const int table[3] = {1, 2, 3,};
extern int printf(const char *fmt, ...);
const char *names[] = {"a", "b"};
/* The second row starts with 4 and its remaining two elements are zero. */
int matrix[2][3] = {{1, 2, 3}, {4}};

/* Count is known only inside this body, so at file scope the name is no longer a type. */
void local_types(void) { typedef int Count; Count c = 0; (void)c; }
Count after_block = 1;

/* The parentheses leave op a plain int. RED + 2 folds to the label 2, so op 0 adds, 1 subtracts, 2
   multiplies and other values return 0. */
int apply(int (op), int a, int b) {
  switch (op) {
    case 0: return a + b;
    case 1: return a - b;
    case RED + 2: return a * b;
    default: break;
  }
  return 0;
}

int main(void) {
  int i, j = 0, *p = &j, arr[10];
  unsigned short us = (unsigned short)65535;
  signed char sc = (signed char)-1;
  long double ld = 1.5L;
  float fl = 2.5f;
  _Bool flag = 1;
  struct Flags f;
  union Number num;
  Node n, *np = &n;
  for (i = 0; i < 10; i++) arr[i] = i * 2;
  for (int k = 0; k < 3; ++k) continue;
  for (;;) break;
  while (j < 100) j += 3;
  do { j--; } while (j > 50);
  /* The loops above take j up to 102 and back to 50, so the middle branch sets it to 4. */
  if (j == 1) j = 2; else if (j != 3) j = 4; else { j = 5; }
  goto done;
done:
  ;
  j = (int)sizeof(int) + sizeof j + sizeof(Node *) + sizeof(struct Flags) + (char)j;
  /* Shifts bind looser than + and -, so the whole sum is shifted. */
  j = j * 2 / 3 % 4 + 5 - 6 << 1 >> 2;
  j = (j < 1 && j > 2) || (j <= 3 && j >= 4) || j == 5 || j != 6;
  j = (j & 1) | (j ^ 2) | ~j | !j | -j;
  j += 1; j -= 1; j *= 2; j /= 2; j %= 3; j &= 7; j |= 8; j ^= 9; j <<= 1; j >>= 1;
  j = j ? 1 : flag ? 2 : 3;
  /* The comma operator yields its right operand, so j keeps its value. */
  j = (i, j);
  np->value = n.next->value;
  p = &arr[2];
  *p = 3;
  f.ready = 1;
  num.d = ld + fl;
  arr[0]--; ++arr[1]; --arr[2]; arr[3]++;
  printf("%d %c\n", apply(0, j, *p), 'x');
  /* Both operands promote to int: 65535 + -1 gives 65534. */
  return us + sc;
}
