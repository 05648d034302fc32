/* Both pointers may precede the body, since neither needs a complete type. */
struct node *p, *q;
struct node { int v; struct node *next; };
