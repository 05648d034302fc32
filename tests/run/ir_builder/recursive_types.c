/* Self- and mutually referential structs, typedef names in every position,
   unnamed parameters and array sizes from constant expressions. */
int printf(const char *fmt, ...);

struct Node { int v; struct Node *next; };
struct A { int x; struct A *self; };
struct B { long tag; struct A *a; struct B *up; };
typedef struct Tree { int key; struct Tree *left; struct Tree *right; } Tree;
typedef long Word;
/* Padding after c rounds the size up to the alignment of w, so array elements stay aligned: 16
   bytes each with an eight-byte long. */
typedef struct { Word w; char c; } Rec;

/* M may use N from the same list, giving 7. */
enum { N = 3, M = N * 2 + 1 };

int second(int, int b) { return b; }
/* The unnamed parameter still takes its place in the call, so third(1, 2.5, 3) gives 13. */
int third(int a, double, int c) { return a * 10 + c; }

int sum(struct Node *n) {
  int s = 0;
  while (n) { s += n->v; n = n->next; }
  return s;
}

/* A null tree has depth 0, which ends the recursion. In main, leaf hangs under both mid and root
   and is visited twice; the longer path gives 3. */
int depth(Tree *t) {
  if (!t) return 0;
  int l = depth(t->left), r = depth(t->right);
  return 1 + (l > r ? l : r);
}

int main(void) {
  struct Node c = {3, 0};
  struct Node b = {2, &c};
  struct Node a = {1, &b};
  struct A xa;
  struct B xb;
  xa.x = 7; xa.self = &xa;
  /* up points back to xb itself, so xb.up->a->self->x reaches xa.x, which is 7. */
  xb.tag = 1L << 40; xb.a = &xa; xb.up = &xb;
  Tree leaf = {1, 0, 0};
  Tree mid = {2, &leaf, 0};
  Tree root = {3, &mid, &leaf};
  int arr[M];
  int grid[N][N + 1];
  /* The size is a constant expression, 8. */
  Word words[2 << 2];
  Rec recs[N];
  for (int i = 0; i < M; i++) arr[i] = i * i;
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N + 1; j++) grid[i][j] = i * 10 + j;
  recs[2].w = 123456789012L;
  recs[2].c = 'z';
  printf("%d %d %ld %d\n", sum(&a), xb.up->a->self->x, xb.up->tag, depth(&root));
  printf("%d %d %d\n", second(5, 6), third(1, 2.5, 3), arr[M - 1]);
  printf("%d %d %d %d\n", (int)sizeof(arr), (int)sizeof(grid), (int)sizeof(words), grid[2][3]);
  printf("%d %d %ld %c\n", (int)sizeof(Rec), (int)sizeof(recs), recs[2].w, recs[2].c);
  printf("%d %d\n", (int)sizeof(struct Node), (int)sizeof(Tree));
  /* Starting at the second node gives 2 + 3, so the exit status is 5. */
  return sum(&b);
}
