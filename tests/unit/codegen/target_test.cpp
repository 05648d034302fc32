#include <gtest/gtest.h>

#include "codegen/codegen.h"

using codegen::Target;

TEST(Target, FromStr) {
  struct Case {
    const char* text;
    Target t;
  } ok[] = {{"x86_64", Target::X86_64},        {"x86-64", Target::X86_64},       {"x86_64-linux-gnu", Target::X86_64},
            {"riscv64", Target::Riscv64},      {"riscv64gc", Target::Riscv64},   {"riscv64-linux-gnu", Target::Riscv64},
            {"aarch64", Target::Aarch64},      {"arm64", Target::Aarch64},       {"aarch64-linux-gnu", Target::Aarch64}};
  for (const auto& c : ok) {
    auto r = codegen::target_from_str(c.text);
    ASSERT_TRUE(r.ok()) << c.text;
    EXPECT_EQ(*r, c.t) << c.text;
  }
  for (const char* bad : {"X86_64", " x86_64", "x86_64 ", "amd64", "riscv", ""}) {
    auto r = codegen::target_from_str(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), std::string("unsupported target: ") + bad);
  }
}

TEST(Target, GenerateDispatch) {
  ::ir::ir::Module empty;
  auto x = codegen::generate(empty, Target::X86_64);
  ASSERT_TRUE(x.ok());
  // Every module ends with the stack note, for GNU as.
  const std::string only_text = "\t.text\n\t.section .note.GNU-stack,\"\",@progbits\n";
  EXPECT_EQ(*x, only_text);
  auto a = codegen::generate(empty, Target::Aarch64);
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(*a, only_text);
  auto rv = codegen::generate(empty, Target::Riscv64);
  ASSERT_TRUE(rv.ok());
  EXPECT_EQ(*rv, only_text);
}
