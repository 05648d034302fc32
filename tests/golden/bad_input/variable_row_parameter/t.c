/* A row length that is not a constant would make rows[1] start where
   rows[0] does. */
long first_of_second_row(int n, long rows[][n]) {
  return rows[1][0];
}

long fixed(long rows[][3]) { return rows[1][0]; }

int main(void) {
  long a[2][3] = {{1, 2, 3}, {4, 5, 6}};
  return (int)(first_of_second_row(3, a) + fixed(a));
}
