struct s { int x; };
int f(struct s *p, struct s v, int *ip) {
    p.x;
    v.q;
    v->x;
    ip->x;
    return 0;
}
