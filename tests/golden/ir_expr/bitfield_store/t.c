/* Storing mode must preserve low: with low bits first, 5 is shifted by 4 under mask 0x70. */
struct flags {
  unsigned low : 4;
  unsigned mode : 3;
};
void set(struct flags *f) {
  f->mode = 5;
}
