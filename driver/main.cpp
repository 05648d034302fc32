#include <cstdio>

int main() {
  std::fputs("vorn: the driver is not built yet\n", stderr);
  return 1;
}
