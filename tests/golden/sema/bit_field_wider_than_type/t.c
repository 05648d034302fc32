/* A bit-field may be no wider than its type: 32 fits an int, 33 does not. */
typedef unsigned U;
struct S {
  int w : 257;
  int z : 256;
  unsigned : 33;
  _Bool b : 2;
  U u : 33;
  long l : 40;
  float f : 3;
  int ok : 32;
};
int main(void) { return sizeof(struct { char c : 9; }); }
