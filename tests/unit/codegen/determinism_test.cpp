// The same source compiled twice, in two processes, gives the same assembly
// text and the same object bytes: nothing in the output may depend on hash
// order, addresses, uninitialised memory, time or temporary names.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The compiler built beside this test binary, or empty when there is none.
std::string compiler() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "";
  fs::path vorn = self.parent_path() / "vorn";
  return fs::exists(vorn) ? vorn.string() : "";
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Many functions, labels, strings, float constants, globals, statics and
// calls, so that every table the compiler keeps has entries to order.
constexpr const char* kSource = R"(int printf(const char *, ...);
int strcmp(const char *, const char *);
float sqrtf(float);
static int counter;
double scale = 2.5;
long table[8];
struct point { int x; short y; char tag; } origin;
static int bump(void) { static int calls; return ++calls + counter++; }
float mid(float a, float b) { return (a + b) / 2; }
unsigned long mix(unsigned long h, int c) { return (h ^ (unsigned long)c) * 1099511628211UL; }
double poly(double x) { return ((0.5 * x - 1.25) * x + 3.75) * x - 0.1; }
int classify(int n) {
  switch (n % 5) {
    case 0: return 10;
    case 1: n += 3;
    case 2: return n * 2;
    case 3: goto out;
    default: break;
  }
  return -1;
out:
  return 99;
}
int main(void) {
  const char *words[3];
  unsigned long h = 14695981039346656037UL;
  int i;
  words[0] = "alpha"; words[1] = "beta"; words[2] = "gamma";
  for (i = 0; i < 8; i++) table[i] = classify(i) + bump();
  for (i = 0; words[0][i]; i++) h = mix(h, words[0][i]);
  origin.x = 3; origin.y = -4; origin.tag = 'p';
  printf("%lu %f %f %d\n", h, poly(scale), (double)mid(1.5f, sqrtf(2.0f)), strcmp(words[1], words[2]));
  printf("%ld %ld %d %d %c\n", table[0], table[7], origin.x, origin.y, origin.tag);
  return (int)(h % 7) + (unsigned)-1 / 3u % 5 + (int)(1e19 > 0);
}
)";

TEST(Determinism, SameSourceSameTextAndObject) {
  std::string vorn = compiler();
  if (vorn.empty()) GTEST_SKIP() << "vorn is not built beside this test";
  std::string dir = testing::TempDir() + "vorn_det_" + std::to_string(getpid());
  fs::create_directories(dir);
  std::ofstream(dir + "/t.c") << kSource;
  for (std::string level : {"-O0", "-O1"}) {
    for (std::string mode : {"-S", "-c"}) {
      std::string out[2];
      for (int run = 0; run < 2; ++run) {
        std::string path = dir + "/out" + std::to_string(run);
        std::string cmd = vorn + " " + level + " " + mode + " -o " + path + " " + dir + "/t.c 2>" + dir + "/err";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd << ": " << slurp(dir + "/err");
        out[run] = slurp(path);
      }
      EXPECT_FALSE(out[0].empty()) << level << " " << mode;
      EXPECT_TRUE(out[0] == out[1]) << level << " " << mode << ": two compilations differ";
    }
  }
  fs::remove_all(dir);
}

}  // namespace
