/* A pointer to a struct may be declared before the struct's body. */
struct node *p;
struct node { int v; struct node *next; };
