// Back-end output assembled by vorn and by GNU as: the same data, the same
// instructions (vorn never shortens a branch, so only branch lengths and
// the addresses they shift may differ) and the same program behaviour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "as/x86_64/assemble.h"

namespace {

const std::string kFixtures = std::string(__FILE__).substr(0, std::string(__FILE__).rfind('/')) + "/fixtures/";

bool have(const char* tool) { return std::system((std::string(tool) + " --version >/dev/null 2>&1").c_str()) == 0; }

int sh(const std::string& cmd) { return std::system(cmd.c_str()); }

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TEST(AsCrossCheck, BackEndOutputMatchesGnuAs) {
  for (const char* tool : {"as", "gcc", "objdump", "objcopy", "readelf"})
    if (!have(tool)) GTEST_SKIP() << "no " << tool;
  for (const char* name : {"mix"}) {
    SCOPED_TRACE(name);
    const std::string src = kFixtures + name + ".s";
    const std::string tmp = ::testing::TempDir() + "vorn_xcheck_" + name;
    auto obj = as::x86_64::assemble::assemble(slurp(src));
    ASSERT_TRUE(obj.ok()) << obj.error();
    {
      std::ofstream f(tmp + ".o", std::ios::binary);
      f.write(reinterpret_cast<const char*>(obj->data()), static_cast<std::streamsize>(obj->size()));
    }
    ASSERT_EQ(sh("as -o " + tmp + "_gnu.o " + src), 0);
    EXPECT_EQ(sh("readelf -a -W " + tmp + ".o 2>" + tmp + ".warn >/dev/null"), 0);
    EXPECT_EQ(slurp(tmp + ".warn"), "");
    for (const char* sec : {".data", ".rodata"}) {
      for (const char* suffix : {"", "_gnu"})
        ASSERT_EQ(sh(std::string("objcopy -O binary --only-section=") + sec + " " + tmp + suffix + ".o " + tmp +
                     suffix + sec),
                  0);
      EXPECT_EQ(slurp(tmp + sec), slurp(tmp + "_gnu" + sec)) << sec;
    }
    // Instructions without addresses, encodings and branch targets.
    for (const char* suffix : {"", "_gnu"})
      ASSERT_EQ(sh("objdump -d --no-show-raw-insn " + tmp + suffix + ".o | sed -n '/^Disassembly/,$p' | grep -P '^ +[0-9a-f]+:\\t' | cut -f2- | sed -E 's/[0-9a-f]+ <[^>]*>//' > " + tmp + suffix + ".dis"),
                0);
    std::string dis = slurp(tmp + ".dis");
    EXPECT_GT(dis.size(), 1000u);
    EXPECT_EQ(dis, slurp(tmp + "_gnu.dis"));
    // No relocation against a branch-only .L label.
    ASSERT_EQ(sh("readelf -rW " + tmp + ".o > " + tmp + ".rel"), 0);
    std::string rel = slurp(tmp + ".rel");
    EXPECT_NE(rel.find("R_X86_64_PC32"), std::string::npos);
    EXPECT_NE(rel.find("R_X86_64_PLT32"), std::string::npos);
    for (size_t at = rel.find(" .L"); at != std::string::npos; at = rel.find(" .L", at + 1))
      EXPECT_EQ(rel.compare(at, 4, " .LC"), 0) << rel.substr(at, 20);
    // Both objects link, without warnings, into programs that print the same.
    for (const char* suffix : {"", "_gnu"}) {
      ASSERT_EQ(sh("gcc -o " + tmp + suffix + " " + tmp + suffix + ".o 2>" + tmp + suffix + ".ld"), 0);
      ASSERT_EQ(sh(tmp + suffix + " > " + tmp + suffix + ".out"), 0);
    }
    EXPECT_EQ(slurp(tmp + ".ld"), "");
    EXPECT_EQ(slurp(tmp + ".out"), slurp(tmp + "_gnu.out"));
    EXPECT_NE(slurp(tmp + ".out"), "");
  }
}

}  // namespace
