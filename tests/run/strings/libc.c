/* Calls C library functions through hand-written prototypes and prints what they return or leave
   in memory. Stack, heap and literal strings are covered, and both heap blocks are freed after
   their last use. */
int printf(const char *fmt, ...);
int puts(const char *s);
unsigned long strlen(const char *s);
int strcmp(const char *a, const char *b);
char *strcpy(char *dst, const char *src);
char *strcat(char *dst, const char *src);
void *malloc(unsigned long n);
void free(void *p);
void *memset(void *p, int c, unsigned long n);
int atoi(const char *s);

int count_char(char *s, char c) {
  int n = 0;
  while (*s) {
    if (*s == c) n++;
    s++;
  }
  return n;
}

int main(void) {
  char buf[32];
  strcpy(buf, "hello");
  strcat(buf, ", world");
  puts(buf);
  printf("%lu %d\n", strlen(buf), count_char(buf, 'o'));
  printf("%d %d\n", strcmp("abc", "abd") < 0, strcmp("x", "x"));
  char *heap = malloc(16);
  /* Fifteen bytes leave the last of the 16 for the terminator. */
  memset(heap, 'z', 15);
  heap[15] = 0;
  printf("%s\n", heap);
  free(heap);
  printf("%d\n", atoi("-1234") + 1);
  printf("tab\there \"quoted\" back\\slash %c%c\n", 'A', '\n');
  char *msg = "pointer to literal";
  /* msg[8] is the 't' of "to". */
  printf("%s %c\n", msg, msg[8]);
  int *nums = malloc(10 * sizeof(int));
  int i;
  for (i = 0; i < 10; i++) nums[i] = i * i;
  printf("%d %d\n", nums[9], nums[3]);
  free(nums);
  return 0;
}
