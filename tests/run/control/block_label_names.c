// Block labels of different functions may not meet: "f" with the label
// "lbl_x" and "f_lbl" with the label "x" once spelled the same assembly
// label, and the branch of f went into f_lbl.
int printf(const char *fmt, ...);

int f(int a) {
  if (a) goto lbl_x;
  return 1;
lbl_x:
  return 2;
}

int f_lbl(int a) {
  if (a) goto x;
  return 3;
x:
  return 4;
}

// The same with the labels' functions in the other order.
int g_lbl(int a) {
  if (a) goto y;
  return 5;
y:
  return 6;
}

int g(int a) {
  if (a) goto lbl_y;
  return 7;
lbl_y:
  return 8;
}

int main(void) {
  printf("%d %d %d %d\n", f(1), f_lbl(1), g(1), g_lbl(1));
  printf("%d %d %d %d\n", f(0), f_lbl(0), g(0), g_lbl(0));
  return 0;
}
