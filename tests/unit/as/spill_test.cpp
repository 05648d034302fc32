// A long run puts section bytes aside in a spool and may write the object
// to one: neither may change a byte of the object, nor which problem wins,
// on any of the three assemblers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "as/aarch64/assemble.h"
#include "as/riscv64/assemble.h"
#include "as/x86_64/assemble.h"
#include "common/spool.h"

namespace {

using Object = common::Result<std::vector<uint8_t>, std::string>;

// The object or "error: " and the message; `spill_at` bytes held per
// section, the object written to a spool when it is long.
template <typename Stream>
std::string run(const std::string& text, uint64_t spill_at, bool sink) {
  Stream s;
  s.spill_at(spill_at);
  // In two pieces, so that bytes are spilled between them too.
  const size_t half = text.find('\n', text.size() / 2) + 1;
  s.feed(text.substr(0, half));
  s.feed(text.substr(half));
  common::spool::Spool spool;
  const Object r = s.finish(sink ? &spool : nullptr);
  if (!r) return "error: " + r.error();
  if (!r->empty()) return std::string(r->begin(), r->end());
  std::string bytes(spool.size(), '\0');
  EXPECT_EQ(spool.read(0, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()), 0);
  return bytes;
}

struct Target {
  const char* name;
  std::string (*run)(const std::string&, uint64_t, bool);
  const char* jump;  // an unconditional branch, then a conditional one
  const char* cond;
  const char* far;   // a branch that cannot reach past 8 KiB of zeros
};

const Target kTargets[] = {
    {"x86_64", run<as::x86_64::assemble::Stream>, "\tjmp ", "\tjne ", nullptr},
    {"aarch64", run<as::aarch64::assemble::Stream>, "\tb ", "\tb.ne ", nullptr},
    {"riscv64", run<as::riscv64::assemble::Stream>, "\tj ", "\tbnez a0, ", "\tbeq a0, a1, "},
};

// Branches back and forward across every spill, data between, a long
// section at the end so that the object is written to the spool.
std::string program(const Target& t, bool long_data) {
  std::string text = "\t.text\n\t.globl f\nf:\n";
  for (int i = 0; i < 300; ++i) {
    const std::string n = std::to_string(i);
    text += ".Lb" + n + ":\n\tret\n" + t.cond + ".Lb" + n + "\n" + t.jump + ".Lf" + n + "\n";
    if (i % 7 == 0) text += t.jump + std::string(".Lb") + std::to_string(i / 2) + "\n";
    text += "\t.data\nd" + n + ":\n\t.byte " + std::to_string(i % 256) + "\n\t.text\n";
    text += ".Lf" + n + ":\n\tret\n";
  }
  text += t.jump + std::string("f\n");
  if (long_data) text += "\t.data\n\t.zero 1100000\n\t.byte 7\n";
  return text;
}

TEST(AsSpill, SpilledBytesAndASpooledObjectChangeNoByte) {
  for (const Target& t : kTargets) {
    for (bool long_data : {false, true}) {
      SCOPED_TRACE(std::string(t.name) + (long_data ? " long" : " short"));
      const std::string text = program(t, long_data);
      const std::string whole = t.run(text, uint64_t{1} << 40, false);
      ASSERT_EQ(whole.rfind("error: ", 0), std::string::npos) << whole;
      for (uint64_t spill_at : {uint64_t{1}, uint64_t{64}, uint64_t{4096}}) {
        SCOPED_TRACE(spill_at);
        EXPECT_TRUE(t.run(text, spill_at, false) == whole);
        EXPECT_TRUE(t.run(text, spill_at, true) == whole);
      }
    }
  }
}

TEST(AsSpill, ABranchOutOfReachInSpilledBytesIsTheSameProblem) {
  for (const Target& t : kTargets) {
    if (!t.far) continue;
    SCOPED_TRACE(t.name);
    const std::string text = std::string("\tret\n") + t.far + "far\n\t.zero 8192\nfar:\n\tret\n\tfrob a0\n";
    const std::string whole = t.run(text, uint64_t{1} << 40, false);
    ASSERT_EQ(whole.rfind("error: ", 0), 0u) << whole;
    EXPECT_EQ(t.run(text, 1, true), whole);
  }
}

}  // namespace
