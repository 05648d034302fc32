/* Prints several strings; counter starts at zero, so main returns limit, 10. */
int puts(const char *s);
int counter;
int limit = 10;
long big = -5;
char buf[16];
int main() {
  puts("tab\there \"quoted\" back\\slash\n");
  puts("café");
  puts("");
  return counter + limit;
}
