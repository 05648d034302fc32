/* next may point to the struct being defined, because a pointer needs no complete type. */
struct N { int v; struct N *next; };
typedef struct N Node;
int count(Node *n) {
  struct N local;
  local.next = n;
  return local.next->next->v + (int)sizeof(struct N) + (int)sizeof(Node);
}
