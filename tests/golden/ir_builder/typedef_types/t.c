/* R is padded after c to the alignment of long: 16 bytes where long takes 8. */
typedef long W;
typedef W Pair[2];
typedef struct { W w; char c; } R;
R r;
int main() {
  W x = 1;
  Pair p;
  R *q = &r;
  return (int)sizeof(W) + (int)sizeof(Pair) + (int)sizeof(R) + (int)q->c + (int)(W)x;
}
