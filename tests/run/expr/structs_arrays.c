// Self-referential structs through ->, arrays of structs, pointer arithmetic
// over them, and rows of two-dimensional arrays.
int printf(const char *fmt, ...);
void *malloc(unsigned long);
struct node { int val; struct node *next; };
struct pt { short x; char tag; double w; };
// The new node goes in front, so the caller must keep the returned pointer as its head. Pushing 1,
// 4, 9, 16, 25 leaves 25 first.
struct node *push(struct node *head, int v) {
  struct node *n = malloc(sizeof(struct node));
  n->val = v;
  n->next = head;
  return n;
}
int main(void) {
  struct node *h = 0;
  int i;
  for (i = 1; i <= 5; i++) h = push(h, i * i);
  int total = 0;
  struct node *p;
  for (p = h; p; p = p->next) total += p->val;
  printf("%d %d %d\n", total, h->next->val, h->next->next->next->val);
  struct pt pts[3];
  for (i = 0; i < 3; i++) { pts[i].x = i - 1; pts[i].tag = 'a' + i; pts[i].w = i * 0.5; }
  struct pt *q = pts + 2;
  // Subtracting the pointers counts elements, not bytes, so q - pts is 2.
  printf("%d %c %.1f %ld\n", q->x, (q - 1)->tag, pts[1].w + q->w, (long)(q - pts));
  int grid[3][4];
  int r, c;
  for (r = 0; r < 3; r++) for (c = 0; c < 4; c++) grid[r][c] = r * 10 + c;
  int *row = grid[1];
  printf("%d %d %d\n", grid[2][3], row[2], row[4]);
  long acc = 0, scale = 1000000000;
  // scale is long, which makes the product long: 22 * 1000000000 would not fit in int. The sum is
  // 33000000000.
  for (r = 0; r < 3; r++) acc += grid[r][r] * scale;
  printf("%ld\n", acc);
  return 0;
}
