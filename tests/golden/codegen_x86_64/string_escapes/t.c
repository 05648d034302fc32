int puts(const char *s);
int main() {
  puts("tab\there \"quoted\" back\\slash\n");
  puts("café [0m 100% it's");
  return 0;
}
