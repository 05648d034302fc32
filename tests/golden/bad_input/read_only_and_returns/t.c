/* Writes to a const member, pointee and object, then return statements that disagree with the
   function's type. */
struct Config { const int size; int used; };
const int limit = 10;
void reset(struct Config *c, const char *name) {
  c->size = 0;
  *name = 'x';
  return 1;
}
int grow(struct Config *c) {
  c->used++;
  limit += 1;
  if (c->used > limit) return;
  return c->used;
}
/* A block-scope extern declaration may not carry an initializer. */
int bad(void) { extern int shared = 3; return shared; }
