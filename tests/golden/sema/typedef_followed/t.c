/* Member lookup sees through the typedef Pt, which has x but no y. */
typedef struct { int x; } Pt;
struct L { Pt *p; };
int main(void) {
    Pt s;
    struct L l;
    void *v = &s;
    l.p = &s;
    return l.p->x + ((Pt *)v)->x + ((Pt *)v)->y;
}
