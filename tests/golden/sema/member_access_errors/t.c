/* A dot needs a struct and an arrow a pointer to one; s has only x. */
struct s { int x; };
int f(struct s *p, int *ip) { struct s v;
    p.x;
    v.q;
    v->x;
    ip->x;
    return 0;
}
