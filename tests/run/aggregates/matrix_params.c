// Array parameters with more than one dimension: only the outermost step is
// a pointer, so int m[][4] and int m[3][4] step a whole row (16 bytes) at a
// time and m[i][j] reads the element, not a pointer.
int printf(const char *fmt, ...);
enum { N = 4 };

int sum(int rows, int m[][4]) {
  int s = 0;
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < 4; j++) s += m[i][j] * (i + 1);
  return s * 100 + (int)sizeof(m[0]) + (int)sizeof(*m) + (int)sizeof(m);
}

int sum3(int m[3][4]) {
  int s = 0;
  for (int i = 0; i < 3; i++) {
    int *row = m[i];
    for (int j = 0; j < 4; j++) s += row[j];
  }
  return s + (int)sizeof m[1];
}

void mul(int n, long a[][N], long b[N][N], long out[][N]) {
  for (int i = 0; i < n; i++)
    for (int j = 0; j < N; j++) {
      long acc = 0;
      for (int k = 0; k < N; k++) acc += a[i][k] * b[k][j];
      out[i][j] = acc;
    }
}

// Three dimensions, and a pointer step in front of the arrays.
int cube(unsigned char c[][2][3], char *names[][2]) {
  int s = 0;
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 2; j++)
      for (int k = 0; k < 3; k++) s += c[i][j][k];
  return s + names[1][0][0] + (int)sizeof(c[0]) + (int)sizeof(c[0][0]);
}

void fill(int rows, int m[][4]) {
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < 4; j++) (*(m + i))[j] = i * 4 + j;
  m[1][1] += 100;
  (m + 2)[0][3] = -7;
}

int main(void) {
  int m[4][4];
  fill(4, m);
  printf("%d %d %d\n", sum(4, m), sum3(m), sum3(m + 1));
  long a[2][N], b[N][N], c[2][N];
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++) {
      b[i][j] = i == j ? 2 : i - j;
      if (i < 2) a[i][j] = i * 3 + j + 1;
    }
  mul(2, a, b, c);
  for (int i = 0; i < 2; i++) printf("%ld %ld %ld %ld\n", c[i][0], c[i][1], c[i][2], c[i][3]);
  unsigned char cb[2][2][3];
  for (int i = 0; i < 12; i++) cb[i / 6][i / 3 % 2][i % 3] = (unsigned char)(i * 20);
  char *names[2][2] = {{"ab", "cd"}, {"ef", "gh"}};
  printf("%d\n", cube(cb, names));
  return 0;
}
