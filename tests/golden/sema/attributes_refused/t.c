/* Attributes follow struct and union bodies; packed would remove the padding before x. */
struct P { char c; int x; } __attribute__((packed));
union U { char c; long l; } __attribute__((unused));
int main(void) { struct Q { short s; } __attribute__((packed)); return 0; }
