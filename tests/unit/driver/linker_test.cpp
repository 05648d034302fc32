// The linker step, driven with objects made by GNU as for each target.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "driver/linker.h"

namespace {

// A fresh directory that lives as long as the object. The destructor also runs when a failed
// ASSERT returns early from a test. A copy would delete the same directory, so keep one object per
// directory.
struct TempDir {
  std::string path;
  TempDir() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vorn-linker-test-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
};

// Runs the command through the shell and returns its standard output; standard error is caught
// only if the command redirects it. The pipe is read to its end before pclose, so a command with
// much output cannot block on a full pipe. A shell that does not exit normally gives -1, and if
// popen fails the status is left untouched.
std::string run_capture(const std::string& cmd, int* status) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  int st = pclose(p);
  *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

void write_text(const std::string& path, const std::string& text) {
  // The temporary stream is closed at the end of this statement, so the assembler or shell started
  // next sees the whole file.
  std::ofstream(path) << text;
}

struct Case {
  codegen::Target target;
  const char* as;
  // Put directly before the executable's path, so a non-empty runner must end in a space; empty
  // runs the file natively.
  const char* runner;
  const char* source;
};

// main calls puts and returns 3, so both libc and the exit status are checked.
const Case kCases[] = {
    {codegen::Target::X86_64, "as", "",
     "\t.section .rodata\n.LC0:\n\t.string \"hello from x86_64\"\n\t.text\n\t.globl main\nmain:\n"
     "\tpushq %rbp\n\tmovq %rsp, %rbp\n\tleaq .LC0(%rip), %rdi\n\tcall puts@PLT\n\tmovl $3, %eax\n"
     "\tpopq %rbp\n\tret\n\t.section .note.GNU-stack,\"\",@progbits\n"},
    {codegen::Target::Aarch64, "aarch64-linux-gnu-as", "qemu-aarch64 ",
     "\t.section .rodata\n.LC0:\n\t.string \"hello from aarch64\"\n\t.text\n\t.globl main\nmain:\n"
     "\tstp x29, x30, [sp, #-16]!\n\tmov x29, sp\n\tadrp x0, .LC0\n\tadd x0, x0, :lo12:.LC0\n\tbl puts\n"
     "\tmov w0, #3\n\tldp x29, x30, [sp], #16\n\tret\n\t.section .note.GNU-stack,\"\",@progbits\n"},
    {codegen::Target::Riscv64, "riscv64-linux-gnu-as", "qemu-riscv64 ",
     "\t.section .rodata\n.LC0:\n\t.string \"hello from riscv64\"\n\t.text\n\t.globl main\nmain:\n"
     "\taddi sp, sp, -16\n\tsd ra, 8(sp)\n\tla a0, .LC0\n\tcall puts\n\tli a0, 3\n\tld ra, 8(sp)\n"
     "\taddi sp, sp, 16\n\tret\n\t.section .note.GNU-stack,\"\",@progbits\n"},
};

class LinkerTargets : public ::testing::TestWithParam<Case> {};

// Assembles, links and runs one row of kCases. The status is 3 and not 0 so that it can only match
// if main's return value reached exit, which also flushes what puts buffered for the pipe.
TEST_P(LinkerTargets, LinksAndRuns) {
  const Case& c = GetParam();
  TempDir dir;
  std::string s = dir.path + "/t.s", o = dir.path + "/t.o", exe = dir.path + "/t";
  write_text(s, c.source);
  int st = 0;
  run_capture(std::string(c.as) + " " + s + " -o " + o + " 2>&1", &st);
  ASSERT_EQ(st, 0) << "GNU as failed for " << c.as;

  linker::LinkOptions opts;
  opts.object = o;
  opts.output = exe;
  opts.target = c.target;
  // A static executable needs no dynamic loader or shared libc of the foreign target when qemu
  // runs it.
  opts.static_link = c.target != codegen::Target::X86_64;
  auto r = linker::link(opts);
  ASSERT_TRUE(r.ok()) << r.error();
  std::string out = run_capture(std::string(c.runner) + exe, &st);
  EXPECT_EQ(st, 3);
  EXPECT_NE(out.find("hello from"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(AllTargets, LinkerTargets, ::testing::ValuesIn(kCases));

// Covers the static x86-64 link, which the table test leaves out. The target is not set, so the
// default must accept an x86-64 object.
TEST(Linker, StaticX86Links) {
  TempDir dir;
  std::string s = dir.path + "/t.s", o = dir.path + "/t.o", exe = dir.path + "/t";
  write_text(s, kCases[0].source);
  int st = 0;
  run_capture("as " + s + " -o " + o, &st);
  ASSERT_EQ(st, 0);
  linker::LinkOptions opts;
  opts.object = o;
  opts.output = exe;
  opts.static_link = true;
  auto r = linker::link(opts);
  ASSERT_TRUE(r.ok()) << r.error();
  std::string out = run_capture(exe, &st);
  EXPECT_EQ(st, 3);
  EXPECT_EQ(out, "hello from x86_64\n");
}

TEST(Linker, FailureMessages) {
  TempDir dir;
  std::string fake = dir.path + "/fake-ld";
  write_text(fake, "#!/bin/sh\nexit 3\n");
  chmod(fake.c_str(), 0755);
  std::string killer = dir.path + "/killer-ld";
  // The shell kills itself, so the process ends by a signal and has no exit status to report.
  write_text(killer, "#!/bin/sh\nkill -9 $$\n");
  chmod(killer.c_str(), 0755);

  linker::LinkOptions opts;
  opts.object = dir.path + "/t.o";
  opts.output = dir.path + "/t";
  opts.linker = fake;
  auto r = linker::link(opts);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "linker " + fake + " exited with exit status: 3");

  opts.linker = killer;
  r = linker::link(opts);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "linker " + killer + " exited with signal: 9 (SIGKILL)");

  // With no slash in the name and no such program, starting it fails with error 2, which must be
  // told apart from a linker that ran and failed.
  opts.linker = "vorn-no-such-linker";
  r = linker::link(opts);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "failed to run vorn-no-such-linker: No such file or directory (os error 2)");
}

}  // namespace
