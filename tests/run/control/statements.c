/* Drives switches, loops, gotos, conditionals and scopes, printing a result after each so that a
   wrong branch shows up as a wrong number. The helpers take their input as arguments and share no
   state, while main reuses i, and its outer t must still be 5 after the inner block. */
int printf(const char *fmt, ...);

int classify(int x) {
  switch (x) {
    case 0: return 100;
    case 1:
    case 2: return 200;
    /* Falls through on purpose: 5 becomes 6, then 16, the same result as for 6. */
    case 5: x += 1;
    case 6: x += 10; break;
    case -1: return -1;
    default: x = x * 2;
  }
  return x;
}

int count_copy(int n) {
  int copied = 0;
  /* The switch jumps into the loop body to handle the remainder first. For 9 it enters at case 1,
     counts 1, then makes two full rounds of 4. */
  switch (n % 4) {
    case 0: do { copied++;
    case 3: copied++;
    case 2: copied++;
    case 1: copied++;
            } while ((n -= 4) > 0);
  }
  return copied;
}

int find(int *a, int n, int key) {
  int i;
  for (i = 0; i < n; i++) {
    if (a[i] == key) goto found;
  }
  return -1;
found:
  return i;
}

int main(void) {
  int i;
  for (i = -2; i < 9; i++) printf("%d:%d ", i, classify(i));
  printf("\n");
  printf("%d %d %d\n", count_copy(9), count_copy(4), count_copy(1));
  int a[5];
  for (i = 0; i < 5; i++) a[i] = i * 3;
  printf("%d %d\n", find(a, 5, 9), find(a, 5, 10));
  int sum = 0;
  i = 0;
  while (1) {
    i++;
    if (i % 2) continue;
    /* Reached for even i alone, so the loop ends at 22 with 2 + 4 + ... + 20 = 110. */
    if (i > 20) break;
    sum += i;
  }
  printf("%d\n", sum);
  int j = 10;
  do { j -= 3; } while (j > 0);
  printf("%d\n", j);
  int k, nested = 0;
  for (i = 0; i < 5; i++)
    for (k = 0; k < 5; k++) {
      if (k == i) continue;
      if (k > 3) break;
      nested += i * k;
    }
  printf("%d\n", nested);
  int t = 5;
  int r = t > 3 ? t < 10 ? 1 : 2 : 3;
  printf("%d\n", r);
  double dv = t ? 1.5 : 2;
  printf("%f\n", dv);
  {
    int t = 99;
    printf("%d\n", t);
  }
  printf("%d\n", t);
  if (t == 5) printf("five\n"); else printf("other\n");
  return 0;
}
