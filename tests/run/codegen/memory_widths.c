// Loads and stores move exactly the bytes of their type, also on locals
// reached directly in the frame, so neighbours keep their values.
int printf(const char *fmt, ...);

float half(float x) { return x / 2; }

int main(void) {
  float f[2];
  f[0] = 1.25f;
  f[1] = -3.5f;
  printf("%f %f\n", f[0], f[1]);
  f[0] = f[1] * 2;
  printf("%f %f\n", f[0], f[1]);
  int a[2];
  a[1] = 7;
  *a = 5;
  printf("%d %d\n", a[0], a[1]);
  short s[3];
  s[0] = 1; s[1] = 2; s[2] = 3;
  s[1] = -1;
  printf("%d %d %d\n", s[0], s[1], s[2]);
  char c[4];
  c[0] = 'a'; c[1] = 'b'; c[2] = 'c'; c[3] = 0;
  c[1] = 'X';
  printf("%s\n", c);
  struct { char x; int y; short z; float w; } st;
  st.x = 1; st.y = -2; st.z = 3; st.w = 4.5f;
  st.y = 100000;
  printf("%d %d %d %f\n", st.x, st.y, st.z, st.w);
  float g = 0.1f;
  double d = g;
  printf("%.10f %.10f\n", d, half(g));
  float h = 16777217;
  printf("%.1f\n", h);
  int x = 1;
  char *p = (char *)&x;
  *p = 2;
  printf("%d\n", x);
  return 0;
}
