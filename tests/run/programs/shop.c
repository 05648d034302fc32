/* Runs a small program that mixes enums, nested structs, sorting, hashing, pointers to pointers
   and integer wraparound, and prints the result of each step. Later steps depend on earlier ones:
   the sorted array is read again through pointers near the end, the loop counter's last value
   picks a branch, and a static counter records comparisons. */
int printf(const char *fmt, ...);
int strcmp(const char *a, const char *b);
void *malloc(unsigned long n);

enum Color { RED, GREEN = 5, BLUE };
typedef enum Color Color;

struct Item { char name[8]; int qty; double price; };
struct Shop { struct Item items[3]; int count; };

static int helper_calls;
const int LIMIT = 100;

static int cmp_items(struct Item *a, struct Item *b) { helper_calls++; return strcmp(a->name, b->name); }

void sort(int *a, int n) {
  int i, j;
  for (i = 1; i < n; i++) {
    int key = a[i];
    /* j >= 0 must be tested first, since j reaches -1 when key is the smallest so far. */
    for (j = i - 1; j >= 0 && a[j] > key; j--) a[j + 1] = a[j];
    a[j + 1] = key;
  }
}

unsigned hash(const char *s) {
  unsigned h = 2166136261u;
  /* This is 32-bit FNV-1a. The cast keeps bytes above 127 from being sign-extended into h, and an
     empty string returns the starting value. */
  while (*s) { h ^= (unsigned char)*s++; h *= 16777619u; }
  return h;
}

const char *color_name(Color c) {
  switch (c) {
    case RED: return "red";
    case GREEN: return "green";
    case BLUE: return "blue";
  }
  return "?";
}

int main(void) {
  int data[8];
  int i, k = 0;
  for (i = 0; i < 8; i++) data[i] = (i * 37 + 11) % 23 - 10;
  sort(data, 8);
  for (i = 0; i < 8; i++) printf("%d ", data[i]);
  printf("\n");
  printf("%u %u\n", hash("hello"), hash(""));
  printf("%s %s %s %d\n", color_name(RED), color_name(GREEN), color_name(BLUE), BLUE);
  struct Shop shop;
  struct Item *it = shop.items;
  shop.count = 3;
  for (i = 0; i < 3; i++, it++) {
    it->name[0] = 'c' - i; it->name[1] = 0;
    it->qty = i + 1;
    it->price = 1.25 * (i + 1);
  }
  double total = 0;
  for (i = 0; i < shop.count; i++) total += shop.items[i].qty * shop.items[i].price;
  printf("%.2f %d\n", total, cmp_items(&shop.items[0], &shop.items[2]) > 0);
  int x = (k = 3, k + 4);
  printf("%d %d\n", x, k);
  char **words = malloc(3 * sizeof(char *));
  words[0] = "alpha"; words[1] = "beta"; words[2] = "gamma";
  char **w = words;
  printf("%s %c %s\n", *w, *(*(w + 1) + 2), w[2] + 1);
  long long big = 3037000499LL;
  /* The square, 9223372030926249001, just fits in 63 bits; -big % 1000 is -499. */
  printf("%lld %lld\n", big * big, -big % 1000);
  unsigned char uc;
  int cnt = 0;
  /* uc wraps from 255 to 0, so the loop runs 6 + 4 = 10 times. */
  for (uc = 250; uc != 4; uc++) cnt++;
  printf("%d %d %d\n", cnt, helper_calls, LIMIT);
  int m[3][3];
  int *flat = &m[0][0];
  for (i = 0; i < 9; i++) flat[i] = i * i;
  printf("%d %d %d\n", m[1][1], m[2][0], (int)sizeof(m) / (int)sizeof(m[0]));
  int *p = data, *q = data + 7;
  p += 2;
  printf("%d %d\n", *p + p[-1], (int)(q - p));
  /* i is 9 after the loop over flat, so p[0] is printed. */
  printf("%d\n", i > 5 ? p[0] : q[0]);
  return 0;
}
