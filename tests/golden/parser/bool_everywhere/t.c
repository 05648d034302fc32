/* Uses _Bool in declarations, a bit-field, a loop counter, a cast and sizeof; i++ stores 1, which
   ends the loop. */
_Bool g = 1;
typedef _Bool flag_t;
struct S { _Bool bit : 1; };
int f(_Bool b) {
  _Bool local = !b;
  for (_Bool i = 0; i < 1; i++) ;
  return (_Bool)local + sizeof(_Bool);
}
