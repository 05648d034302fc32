/* The body precedes p, so p->next->v resolves; missing has no declaration. */
struct node { int v; struct node *next; };
struct node *p, *q;
int main(void) { return p->next->v + missing; }
