#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "as/target.h"
#include "codegen/asm.h"
#include "codegen/codegen.h"
#include "ir_fixture.h"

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

// Every row is filled in, in the order of `Target`, and each of its names
// selects it and no other row.
TEST(TargetRow, CompleteAndNamesSelectIt) {
  ASSERT_EQ(codegen::targets().size(), 3u);
  for (size_t i = 0; i < codegen::targets().size(); ++i) {
    const codegen::TargetRow& t = codegen::targets()[i];
    EXPECT_EQ(static_cast<size_t>(t.target), i);
    EXPECT_EQ(&codegen::row(t.target), &t);
    for (std::string_view name : {t.name, t.alias, t.triple}) {
      auto r = codegen::target_from_str(name);
      ASSERT_TRUE(r.ok()) << name;
      EXPECT_EQ(*r, t.target) << name;
    }
    for (const char* d : {t.data.align, t.data.half, t.data.word, t.data.quad}) EXPECT_TRUE(d && *d) << t.name;
    EXPECT_TRUE(t.make_generator && t.generate && t.make_stream) << t.name;
    EXPECT_NE(t.elf_machine, 0) << t.name;
    EXPECT_TRUE(t.failure_prefix.ends_with("assembly failed: ")) << t.name;
    EXPECT_FALSE(t.emulation.empty() || t.loader.empty() || t.runtime_dirs.empty()) << t.name;
  }
  EXPECT_EQ(codegen::row(Target::X86_64).failure_prefix, "assembly failed: ");
  EXPECT_EQ(codegen::row(Target::Riscv64).failure_prefix, "riscv64 assembly failed: ");
  EXPECT_EQ(codegen::row(Target::Aarch64).failure_prefix, "aarch64 assembly failed: ");
}

// A row's parts belong to one target: its generator, a function at a time,
// writes what its whole-module entry writes, with the row's data
// directives, and its assembler takes that text and writes an object with
// the row's ELF header fields.
TEST(TargetRow, PartsAreOneTarget) {
  using namespace ::ir::ir;
  Module m;
  for (IrType ty : {IrType(IrType::I16{}), IrType(IrType::I32{}), IrType(IrType::I64{})})
    m.globals.push_back(Global{Constant::int_(5), "g" + std::to_string(ty.size()), ty});
  for (const codegen::TargetRow& t : codegen::targets()) {
    auto whole = t.generate(m);
    ASSERT_TRUE(whole.ok()) << t.name;
    std::unique_ptr<codegen::Generator> g = t.make_generator();
    g->generate_prelude(m);
    g->generate_module_end();
    EXPECT_EQ(g->output().text(), *whole) << t.name;
    for (const char* d : {t.data.align, t.data.half, t.data.word, t.data.quad})
      EXPECT_NE(whole->find("\t." + std::string(d) + " "), std::string::npos) << t.name << " ." << d;

    std::unique_ptr<as::target::Stream> s = t.make_stream();
    s->feed(*whole);
    auto object = s->finish();
    ASSERT_TRUE(object.ok()) << t.name << ": " << object.error();
    ASSERT_GE(object->size(), 64u);
    const uint8_t* h = object->data();
    EXPECT_EQ(h[18] | h[19] << 8, t.elf_machine) << t.name;
    EXPECT_EQ(uint32_t(h[48] | h[49] << 8 | h[50] << 16 | uint32_t(h[51]) << 24), t.elf_flags) << t.name;
  }
}

// A string constant's address is formed again where it is read; one
// numbered beyond 32 bits is read back from its slot instead, and never
// under a cut-down number.
TEST(TargetRow, StringAddressesKeepTheirFullNumber) {
  using namespace cgtest;
  const uint64_t big = (uint64_t{1} << 32) + 3;
  // References in `text` to `.LC<n>` exactly, not to a longer number.
  const auto uses = [](const std::string& text, uint64_t n) {
    const std::string name = ".LC" + std::to_string(n);
    std::size_t count = 0;
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1))
      if (!std::isdigit(static_cast<unsigned char>(text[at + name.size()]))) ++count;
    return count;
  };
  for (Target t : {Target::X86_64, Target::Aarch64, Target::Riscv64}) {
    std::string text[2];
    for (int k = 0; k < 2; ++k) {
      Fn f("f", {}, i32());
      f.call(i32(), "puts", {f.str(k ? big : 3)});
      f.ret(c(0));
      auto r = codegen::generate(module_of({f.f}), t);
      ASSERT_TRUE(r.ok()) << r.error().to_string();
      text[k] = *r;
    }
    // The small number is formed twice (its own result and the argument);
    // the big one once, its reader loading the slot.
    EXPECT_EQ(uses(text[0], 3), 2 * uses(text[1], big)) << text[0] << text[1];
    EXPECT_GE(uses(text[1], big), 1u);
    EXPECT_EQ(uses(text[1], 3), 0u) << text[1];
  }
}
